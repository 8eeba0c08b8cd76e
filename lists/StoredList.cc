/*
 * Reads a list from the preferences service and tells apart a stored array, nothing stored, a
 * failed read and a value of another type. A null value alone cannot separate the second from the
 * third, so CopyStoredList then asks DescribeReadProblem.
 */
#include "StoredList.h"

#include "LoginItemsNames.h"
#include "ShownText.h"

std::string DescribeReadProblem(const Scope &scope) {
    CFOwned reason(_CFPreferencesCopyReadProblem(kLoginItemsDomain, scope.user, scope.host));
    std::string text;
    // A reason that cannot be converted still gives a phrase, as "" would tell CopyStoredList that
    // nothing is stored.
    if (reason && !StringToUtf8(static_cast<CFStringRef>(reason.get()), &text)) return "it cannot be read";
    // A reason may name a path (a link not followed), which comes from the
    // environment.
    return HoldsUnsafeText(text) ? ShownText(text) : text;
}

bool CopyStoredList(const Scope &scope, CFOwned *list, std::string *error) {
    CFOwned value(CFPreferencesCopyValue(kLoginItemsKey, kLoginItemsDomain, scope.user, scope.host));
    if (!value) {
        std::string reason = DescribeReadProblem(scope);
        if (!reason.empty()) {
            *error = "cannot read " + ListName(scope) + ": " + reason;
            return false;
        }
        // Drops a snapshot left from an earlier call; when the result is false, *list is not
        // touched.
        list->reset();
        return true;
    }
    // CountOf casts without looking at the type, so it relies on this check.
    if (CFGetTypeID(value.get()) != CFArrayGetTypeID()) {
        *error = ListName(scope) + " holds something other than a list of entries; "
                   "it was left as it is";
        return false;
    }
    *list = std::move(value);
    return true;
}

CFIndex CountOf(const CFOwned &list) {
    return list ? CFArrayGetCount(static_cast<CFArrayRef>(list.get())) : 0;
}
