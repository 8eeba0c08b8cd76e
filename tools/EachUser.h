// The command's part in the all-users list's entries for each user: the
// lines that show one in the report, and a word about a one-time notice added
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

// The lines an entry for each user (borrowed) adds to the report,
// "\tEach User:        once, into each user's own list", and when its
// delivery ends "\tWithdrawn:        DATE" and "\tUntil:            DATE"
// (" (expired)" once it has passed), in local time. False when a line
// could not be written.
[[nodiscard]] bool PrintEachUserLines(CFDictionaryRef entry);

#endif
