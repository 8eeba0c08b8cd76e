// Whether a listed item can start as things stand: what the command warns of
// when it adds one, and what a window that edits the list can show beside it.
// Only what can be seen from the path is looked at; the login window's own
// rules (who owns the item, what a desktop entry runs) still decide at login.
#ifndef LOGINNOTICE_LISTS_STARTWARNING_H
#define LOGINNOTICE_LISTS_STARTWARNING_H

#include "NormalPath.h"

#include <string>

// Why the item typed as given and stored as path (its normal form) cannot
// start now, as a short phrase ("it does not exist", "it is not
// executable", "it is a folder without Contents/Info.plist", "it was typed
// with a '~' that no shell expanded", ...), or "" when nothing is seen to
// stop it. An application bundle, an executable file and a desktop entry
// (a file ending in ".desktop", which need not be executable) can start.
// seen, when not nullptr, is what MakeNormalItemPath saw of path moments
// before: its type is then not looked up again, and whether it may be run
// is asked of its folder when that folder is held open.
std::string DescribeStartProblem(const std::string &given, const std::string &path,
                                 const SeenFile *seen = nullptr);

#endif
