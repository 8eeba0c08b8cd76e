#include "EachUser.h"

#include "EachUserEntry.h"
#include "LoginItemsReport.h"
#include "OneTimeNotice.h"
#include "ShownText.h"

#include <cstdio>

void WarnOfNoticeForEveryLogin(const Scope &scope, const std::string &path, bool eachUser) {
    // A notice removes its entry from the list that started it; it cannot
    // remove one of the all-users list, so it would come back every time.
    if (!scope.allUsers || eachUser || !IsOneTimeNotice(path)) return;
    std::fprintf(stderr,
                 "loginitems: warning: %s is a one-time notice, but from the all-users list every login of "
                 "every user shows it; to show it once to each user, add it with --all-users add --each-user\n",
                 ShownPath(path).c_str());
}

bool PrintListMarkingEachUser(const Scope &scope, const CFOwned &list) {
    CFIndex count = list ? CFArrayGetCount(static_cast<CFArrayRef>(list.get())) : 0;
    bool marked = false;
    for (CFIndex i = 0; i < count; i++) {
        marked = marked || IsEachUserEntry(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i));
    }
    // A list without such entries prints exactly as the report prints it.
    if (!marked) return LoginItemsPrintAll(scope.user) != 0;
    for (CFIndex i = 0; i < count; i++) {
        if (std::printf("LoginItem Index %ld:\n", static_cast<long>(i)) < 0 ||
            LoginItemsPrintEntry(scope.user, i) == 0) {
            return false;
        }
        if (IsEachUserEntry(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i)) &&
            std::printf("\tEach User:        once, into each user's own list\n") < 0) {
            return false;
        }
    }
    return true;
}
