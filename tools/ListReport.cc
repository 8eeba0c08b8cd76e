/*
 * Prints the login items by letting the store write its own lines and adding what the snapshot
 * list shows beyond them. PrintListWithMarks first scans the snapshot: with nothing to add it
 * leaves the whole report to the store, otherwise it goes entry by entry through
 * PrintEntryWithMarks. The store prints by index, so snapshot and store have to agree on
 * positions.
 */
#include "ListReport.h"

#include "EachUser.h"
#include "EachUserEntry.h"
#include "LoginItemsNames.h"
#include "LoginItemsReport.h"
#include "TurnedOff.h"

#include <cstdio>

namespace {

bool PrintDisabledLine(CFTypeRef entry) {
    if (!IsTurnedOff(entry)) return true;
    // The cast relies on IsTurnedOff having said yes. The value is compared by pointer, which
    // works because kCFBooleanTrue is a single shared object.
    CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemDisabledKey);
    return std::printf("\tDisabled:         %s\n", value == kCFBooleanTrue ? "true" : "(not true or false)") >= 0;
}

}  // namespace

bool PrintListWithMarks(const Scope &scope, const CFOwned &list) {
    CFIndex count = list ? CFArrayGetCount(static_cast<CFArrayRef>(list.get())) : 0;
    bool marked = false;
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        marked = marked || IsEachUserEntry(entry) || IsTurnedOff(entry);
    }
    // A NULL list counts as zero entries, so it ends here too.
    if (!marked) return LoginItemsPrintAll(scope.user) != 0;
    for (CFIndex i = 0; i < count; i++) {
        if (std::printf("LoginItem Index %ld:\n", static_cast<long>(i)) < 0) return false;
        if (!PrintEntryWithMarks(scope, list, i)) return false;
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        if (IsEachUserEntry(entry) && !PrintEachUserLines(static_cast<CFDictionaryRef>(entry))) return false;
    }
    return true;
}

bool PrintEntryWithMarks(const Scope &scope, const CFOwned &list, CFIndex index) {
    if (LoginItemsPrintEntry(scope.user, index) == 0) return false;
    // The store read the entry afresh; the snapshot stands for it, as it
    // does for the entries for each user.
    if (!list || index >= CFArrayGetCount(static_cast<CFArrayRef>(list.get()))) return true;
    return PrintDisabledLine(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), index));
}
