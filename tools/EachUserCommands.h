// The commands that follow and end the all-users list's deliveries for
// each user: status, withdraw, redeliver; and the checks and end date of
// add --each-user.
#ifndef LOGINNOTICE_TOOLS_EACHUSERCOMMANDS_H
#define LOGINNOTICE_TOOLS_EACHUSERCOMMANDS_H

#include "CFText.h"
#include "ExitStatus.h"
#include "ListScope.h"

#include <optional>
#include <string>
#include <vector>

// For every user who can log in (or only the one named user), where each
// delivery for each user (or those of paths) stands, as text or JSON on
// standard output. Needs root.
ExitStatus ShowDeliveryStatus(const std::vector<std::string> &paths, const std::string &user, bool json);

// Marks every entry for each user of paths withdrawn now: nobody gets it
// any more, and each user's next login takes back the entry it delivered
// unless they confirmed it. Every PATH must have such an entry.
ExitStatus WithdrawDeliveries(const Scope &scope, const std::vector<std::string> &paths);

// Gives every entry for each user of paths a new delivery id, and ends its
// withdrawal: every user gets it once more.
ExitStatus Redeliver(const Scope &scope, const std::vector<std::string> &paths);

// Whether the item at path (its normal form; given as typed) may be
// delivered to each user: it must be there, pass the rule for the
// all-users list's items, and, being a notice, pass the notice maker's
// check. False with *error as one phrase.
[[nodiscard]] bool CheckEachUserItem(const std::string &given, const std::string &path, std::string *error);

// In the snapshot *list (an owned array), sets "Until" to until on every
// entry for each user whose path is one of paths, as a new array.
// *changed says which paths had one.
void SetUntilOnListed(CFOwned *list, const std::vector<std::string> &paths, CFAbsoluteTime until,
                      std::vector<bool> *changed);

#endif
