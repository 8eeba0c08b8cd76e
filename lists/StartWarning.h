// Whether a listed item can start as things stand: what the command warns of
// when it adds one, and what a window that edits the list can show beside it.
// Only what can be seen from the path is looked at; the login window's own
// rules (who owns the item, what a desktop entry runs) still decide at login.
#ifndef LOGINNOTICE_LISTS_STARTWARNING_H
#define LOGINNOTICE_LISTS_STARTWARNING_H

#include <string>

#include <sys/stat.h>

// Why the item typed as given and stored as path (its normal form) cannot
// start now, as a short phrase ("it does not exist", "it is not
// executable", "it is a folder without Contents/Info.plist", "it was typed
// with a '~' that no shell expanded", ...), or "" when nothing is seen to
// stop it. An application bundle, an executable file and a desktop entry
// (a file ending in ".desktop", which need not be executable) can start.
// seenMode, when not nullptr, is the st_mode of a stat of path taken
// moments before (as MakeNormalItemPath leaves it): the file's type is then
// not looked up again.
std::string DescribeStartProblem(const std::string &given, const std::string &path,
                                 const mode_t *seenMode = nullptr);

#endif
