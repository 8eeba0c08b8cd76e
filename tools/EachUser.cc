#include "EachUser.h"

#include "DeliveryTime.h"
#include "EachUserEntry.h"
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

namespace {

// A date of the entry in local time, or "" when it has none; what is not a
// date ends the delivery as if it were long past.
std::string DateOf(CFDictionaryRef entry, CFStringRef key, bool *present) {
    CFTypeRef value = CFDictionaryGetValue(entry, key);
    *present = value != nullptr;
    if (value == nullptr) return "";
    if (CFGetTypeID(value) != CFDateGetTypeID()) return "(not a date)";
    return LocalStamp(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)));
}

}  // namespace

bool PrintEachUserLines(CFDictionaryRef entry) {
    if (std::printf("\tEach User:        once, into each user's own list\n") < 0) return false;
    bool withdrawn = false, ends = false;
    std::string when = DateOf(entry, kWithdrawnKey, &withdrawn);
    if (withdrawn && std::printf("\tWithdrawn:        %s\n", when.c_str()) < 0) return false;
    std::string until = DateOf(entry, kUntilKey, &ends);
    if (!ends) return true;
    CFTypeRef value = CFDictionaryGetValue(entry, kUntilKey);
    bool expired = CFGetTypeID(value) != CFDateGetTypeID() ||
                   CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)) <= AbsoluteTimeNow();
    return std::printf("\tUntil:            %s%s\n", until.c_str(), expired ? " (expired)" : "") >= 0;
}
