// Starting the login items, as a login would: the all-users list first, then
// the current user's, each item at most once.
#ifndef LOGINNOTICE_TOOLS_LAUNCH_H
#define LOGINNOTICE_TOOLS_LAUNCH_H

#include "ExitStatus.h"

// Starts every item of both lists in list order, detached and without
// waiting for any. An item that cannot be started is skipped with one line
// on standard error and the rest still start. Items flagged "Hide" have
// their windows hidden where the desktop allows it. With dryRun, prints one
// line per item it would start instead ("ITEM: COMMAND", then " (in FOLDER)"
// and " (hidden)" where they apply) and starts nothing.
// kExitFailure when any item or list was skipped.
ExitStatus LaunchLoginItems(bool dryRun);

#endif
