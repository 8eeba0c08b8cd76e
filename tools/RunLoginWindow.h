// `loginitems launch`: the login window's own program does the work.
#ifndef LOGINNOTICE_TOOLS_RUNLOGINWINDOW_H
#define LOGINNOTICE_TOOLS_RUNLOGINWINDOW_H

#include "ExitStatus.h"

// Replaces this process with the login window's program (loginwindow
// [--dry-run]), found where it is installed relative to this command's own
// file, so that a copy installed elsewhere runs its own. Returns only when
// it cannot be run, after one line on standard error: kExitFailure.
ExitStatus RunLoginWindow(bool dryRun);

#endif
