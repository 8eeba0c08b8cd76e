// `loginitems launch`: the login window's own program does the work.
#ifndef LOGINNOTICE_TOOLS_RUNLOGINWINDOW_H
#define LOGINNOTICE_TOOLS_RUNLOGINWINDOW_H

#include "ExitStatus.h"

#include <string>

// Replaces this process with the login window's program (loginwindow
// [--dry-run]), found where it is installed relative to this command's own
// file, so that a copy installed elsewhere runs its own. Returns only when
// it cannot be run, after one line on standard error: kExitFailure.
ExitStatus RunLoginWindow(bool dryRun);

// Asks the login window's program whether a login would start the item at
// path (a full path) from the all-users list
// (loginwindow --check-all-users-item PATH). False with *why: its reason,
// or why it could not be asked.
[[nodiscard]] bool CheckAllUsersItem(const std::string &path, std::string *why);

#endif
