// The command's part in the all-users list's entries for each user: showing
// one in the report, and a word about a one-time notice added
// for every login instead.
#ifndef LOGINNOTICE_TOOLS_EACHUSER_H
#define LOGINNOTICE_TOOLS_EACHUSER_H

#include "CFText.h"
#include "ListScope.h"

#include <string>

// After an ordinary add to the all-users list of a one-time notice: one
// line on standard error saying that every login of every user shows it,
// and naming --each-user.
void WarnOfNoticeForEveryLogin(const Scope &scope, const std::string &path, bool eachUser);

// Prints the list as the report does, each entry for each user followed by
// a fourth line, "\tEach User:        once, into each user's own list",
// and when its delivery ends "\tWithdrawn:        DATE" and "\tUntil:
//            DATE" (" (expired)" once it has passed), in local time.
// list is the snapshot that says which entries are marked. False when the
// report stopped part-way.
[[nodiscard]] bool PrintListMarkingEachUser(const Scope &scope, const CFOwned &list);

#endif
