// The report of `list` and `show`: the store's lines for each entry, and
// the lines the command adds for what those do not say.
#ifndef LOGINNOTICE_TOOLS_LISTREPORT_H
#define LOGINNOTICE_TOOLS_LISTREPORT_H

#include "CFText.h"
#include "ListScope.h"

// Prints the list as the report does, each entry turned off followed by a
// line "\tDisabled:         true" (" (not true or false)" for a value of
// another kind, which counts as off all the same), and each entry for each
// user by its lines (PrintEachUserLines). list is the snapshot that says
// which entries have such lines; a list without any prints exactly as the
// report prints it. False when the report stopped part-way.
[[nodiscard]] bool PrintListWithMarks(const Scope &scope, const CFOwned &list);

// The entry at index as `show` prints it: the report's three lines and
// the "Disabled" line above. False when it stopped part-way.
[[nodiscard]] bool PrintEntryWithMarks(const Scope &scope, const CFOwned &list, CFIndex index);

#endif
