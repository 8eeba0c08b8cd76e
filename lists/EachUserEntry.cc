#include "EachUserEntry.h"

#include "LoginItemsNames.h"
#include "StoredList.h"

#include <glib.h>

namespace {

// The text under key, when it is text without a NUL and not empty.
bool TextOf(CFDictionaryRef entry, CFStringRef key, std::string *text) {
    CFTypeRef value = CFDictionaryGetValue(entry, key);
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

bool AppendEachUserEntry(const Scope &scope, const std::string &path, bool hide, std::string *error) {
    error->clear();
    CFOwned pathText(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    gchar *uuid = g_uuid_string_random();
    CFOwned id(CFStringCreateWithCString(nullptr, uuid, kCFStringEncodingUTF8));
    g_free(uuid);
    if (!pathText || !id) {
        *error = "the path is not valid UTF-8";
        return false;
    }
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return false;
    CFOwned list;
    bool saved = false;
    if (CopyStoredList(scope, &list, error)) {
        CFMutableArrayRef items = list ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()))
                                       : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        CFMutableDictionaryRef entry = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks);
        CFDictionarySetValue(entry, kLoginItemHideKey, hide ? kCFBooleanTrue : kCFBooleanFalse);
        CFDictionarySetValue(entry, kLoginItemPathKey, pathText.get());
        CFDictionarySetValue(entry, kEachUserKey, kCFBooleanTrue);
        CFDictionarySetValue(entry, kDeliveryIDKey, id.get());
        CFArrayAppendValue(items, entry);
        CFRelease(entry);
        CFPreferencesSetValue(kLoginItemsKey, items, kLoginItemsDomain, scope.user, scope.host);
        CFRelease(items);
        saved = CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host);
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    return saved;
}
