// What the command does when pkexec runs it: pkexec makes it root for an
// administrator's session through the polkit action, which exists only for
// the Login Items window's changes to the all-users list. Anything else run
// that way (launch starting programs as root, root's own list, reading)
// would be more than the administrator was asked to allow.
#ifndef LOGINNOTICE_TOOLS_PKEXECLINE_H
#define LOGINNOTICE_TOOLS_PKEXECLINE_H

#include "CommandLine.h"

#include <string>

// Whether pkexec started this process: it sets PKEXEC_UID to the uid of
// the user who asked.
bool RunByPkexec();

// Whether line is one the window runs through pkexec: --all-users add
// (with --each-user or not), remove-path, hide, unhide, disable or
// enable, with no other option. False with *error as one line, without the program name.
[[nodiscard]] bool CheckPkexecLine(const CommandLine &line, std::string *error);

#endif
