#include "EachUserEntry.h"

#include "LoginItemsNames.h"
#include "StoredList.h"
#include "TurnedOff.h"

#include <glib.h>

namespace {

// The text under key, when it is text without a NUL and not empty.
bool TextOf(CFDictionaryRef entry, CFStringRef key, std::string *text) {
    CFTypeRef value = CFDictionaryGetValue(entry, key);
    // The type is checked before the cast, as a property list may hold a number or an array under
    // the key.
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() &&
           StringToUtf8(static_cast<CFStringRef>(value), text) && !text->empty();
}

// A date under key; a value of another kind ends the delivery at once
// (the reference date lies long past).
std::optional<CFAbsoluteTime> EndOf(CFDictionaryRef entry, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(entry, key);
    if (value == nullptr) return std::nullopt;
    if (CFGetTypeID(value) != CFDateGetTypeID()) return 0.0;
    return CFDateGetAbsoluteTime(static_cast<CFDateRef>(value));
}

}  // namespace

std::string NewDeliveryId() {
    gchar *uuid = g_uuid_string_random();
    std::string id = uuid;
    g_free(uuid);
    return id;
}

DeliveryState StateOf(const EachUserEntry &entry, CFAbsoluteTime now) {
    if (entry.withdrawn) return DeliveryState::kWithdrawn;
    if (entry.until && *entry.until <= now) return DeliveryState::kExpired;
    return DeliveryState::kCurrent;
}

const char *DeliveryStateName(DeliveryState state) {
    switch (state) {
        case DeliveryState::kWithdrawn: return "withdrawn";
        case DeliveryState::kExpired: return "expired";
        case DeliveryState::kCurrent: break;
    }
    return "current";
}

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
        EachUserEntry each{"", CFDictionaryGetValue(entry, kLoginItemHideKey) == kCFBooleanTrue, "", i,
                           EndOf(entry, kWithdrawnKey), EndOf(entry, kUntilKey), IsTurnedOff(entry)};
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
