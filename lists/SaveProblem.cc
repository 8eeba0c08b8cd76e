#include "SaveProblem.h"

#include "CFText.h"
#include "LoginItemsNames.h"
#include "StoredList.h"
#include "WriteProblem.h"

std::string DescribeSaveProblem(const Scope &scope) {
    // What the service met is the best answer; the look at the folder only
    // guesses.
    std::string reason;
    CFOwned problem(_CFPreferencesCopyWriteProblem(kLoginItemsDomain, scope.user, scope.host));
    if (problem && !StringToUtf8(static_cast<CFStringRef>(problem.get()), &reason)) reason.clear();
    if (!reason.empty()) return reason;
    reason = DescribeWriteProblem(scope.file);
    if (!reason.empty()) return reason;
    // The file was read before the change; the service never replaces one it
    // cannot read, and says so should it have turned unreadable since.
    std::string unreadable = DescribeReadProblem(scope);
    return unreadable.empty() ? "" : "it cannot be read now: " + unreadable;
}
