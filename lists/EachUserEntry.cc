/*
 * Sorts the entries marked for each user out of a login-item list in one pass. FindEachUserEntries
 * skips unmarked values through IsEachUserEntry, so only a marked entry can be reported as a
 * fault, and TextOf then reads its path and id. A marked entry ends up either in the result or in
 * *faults, not in both.
 */
#include "EachUserEntry.h"

#include "LoginItemsNames.h"
#include "StoredList.h"


namespace {

// The text under key, when it is text without a NUL and not empty.
bool TextOf(CFDictionaryRef entry, CFStringRef key, std::string *text) {
    CFTypeRef value = CFDictionaryGetValue(entry, key);
    // The type is checked before the cast, as a property list may hold a number or an array under
    // the key.
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() &&
           StringToUtf8(static_cast<CFStringRef>(value), text) && !text->empty();
}

}  // namespace

bool IsEachUserEntry(CFTypeRef entry) {
    return CFGetTypeID(entry) == CFDictionaryGetTypeID() &&
           CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kEachUserKey) == kCFBooleanTrue;
}

std::vector<EachUserEntry> FindEachUserEntries(CFArrayRef list, std::vector<EntryFault> *faults) {
    std::vector<EachUserEntry> found;
    CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef value = CFArrayGetValueAtIndex(list, i);
        if (!IsEachUserEntry(value)) continue;
        auto entry = static_cast<CFDictionaryRef>(value);
        EachUserEntry each{"", CFDictionaryGetValue(entry, kLoginItemHideKey) == kCFBooleanTrue, "", i};
        // The path is asked for first, so an entry lacking both texts gets one fault, the one
        // about "Path".
        const char *fault = !TextOf(entry, kLoginItemPathKey, &each.path)
                                ? "it is for each user and has no \"Path\" text"
                            : !TextOf(entry, kDeliveryIDKey, &each.id) ? "it is for each user and has no \"DeliveryID\" text"
                                                                       : nullptr;
        if (fault != nullptr) {
            faults->push_back({i, fault});
            continue;
        }
        found.push_back(each);
    }
    return found;
}
