/*
 * Has RemoveOwnLoginItems clear the entries and, when it does not return 1, builds the error line
 * from the list's name and the first reason that is not empty.
 */
#include "LeaveLoginItems.h"

#include "LoginItemsNames.h"
#include "RemoveOwnLoginItems.h"
#include "StoredList.h"
#include "WriteProblem.h"

namespace {

// Null and a string that fails to convert both come back empty, which Reason takes as no answer
// and goes on to its next source.
std::string Text(CFStringRef owned) {
    CFOwned holder(owned);
    std::string text;
    if (owned != nullptr && !StringToUtf8(owned, &text)) text.clear();
    return text;
}

// What the preferences service met is the best answer; the look at the
// folder only guesses.
std::string Reason(const Scope &scope) {
    std::string reason = Text(_CFPreferencesCopyWriteProblem(kLoginItemsDomain, scope.user, scope.host));
    if (reason.empty()) reason = Text(_CFPreferencesCopyReadProblem(kLoginItemsDomain, scope.user, scope.host));
    if (reason.empty()) reason = DescribeWriteProblem(scope.file);
    return reason.empty() ? "they are still in it" : reason;
}

}  // namespace

bool LeaveLoginItems(std::string *error) {
    if (RemoveOwnLoginItems() == 1) return true;
    Scope scope = ScopeFor(false);
    *error = "cannot remove the notice's entries from " + ListName(scope) + ": " + Reason(scope) +
             "; it will show again at the next login";
    return false;
}
