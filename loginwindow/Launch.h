// Starting the login items, as a login would: the all-users list first, then
// the current user's, each item at most once.
#ifndef LOGINNOTICE_LOGINWINDOW_LAUNCH_H
#define LOGINNOTICE_LOGINWINDOW_LAUNCH_H

#include <string>

// Starts every item of both lists in list order, detached and without
// waiting for any. An item that cannot be started is skipped with one line
// on standard error ("NAME: skipped ITEM: why") and the rest still start.
// Items flagged "Hide" have their windows hidden where the desktop allows
// it. With dryRun, every item gets the same decision and, instead of
// starting, one line on standard output ("ITEM: COMMAND", then
// " (in FOLDER)", " (in the terminal TERMINAL)", " (hidden)" and
// " (after N s)" where they apply). A desktop entry with
// X-GNOME-Autostart-Delay starts that many seconds after the lists were
// read, once every other item has started; the call returns after the
// last of them. An entry turned off ("Disabled", TurnedOff.h) starts nothing and
// is no fault; the dry run prints "ITEM: turned off (Disabled)" for it.
// The all-users list's lines end in " (all users)". name begins every line
// on standard error.
// True when every list was read and every item started (or would have);
// false when any item or list was skipped, each said on standard error.
[[nodiscard]] bool LaunchLoginItems(bool dryRun, const std::string &name);

#endif
