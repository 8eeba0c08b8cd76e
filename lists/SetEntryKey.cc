#include "SetEntryKey.h"

#include "LoginItemsNames.h"
#include "StoredList.h"

bool SetKeyWithPaths(const Scope &scope, const CFOwned &list, const std::vector<std::string> &paths, CFStringRef key,
                     CFTypeRef value, std::string *error) {
    error->clear();
    CFIndex count = CountOf(list);
    CFOwned items(CFArrayCreateMutable(nullptr, count, &kCFTypeArrayCallBacks));
    std::vector<CFOwned> wanted;
    for (const std::string &path : paths) {
        wanted.emplace_back(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
        if (!wanted.back()) {
            *error = "a path is not valid UTF-8";
            return false;
        }
    }
    if (!items) {
        *error = "cannot make the new list";
        return false;
    }
    CFMutableArrayRef mutableItems = static_cast<CFMutableArrayRef>(const_cast<void *>(items.get()));
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        bool matches = false;
        if (CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
            CFTypeRef stored = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey);
            for (const CFOwned &path : wanted) matches = matches || (stored != nullptr && CFEqual(stored, path.get()));
        }
        if (!matches) {
            CFArrayAppendValue(mutableItems, entry);
            continue;
        }
        CFOwned changed(CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(entry)));
        if (!changed) {
            *error = "cannot make the changed entry";
            return false;
        }
        auto dictionary = static_cast<CFMutableDictionaryRef>(const_cast<void *>(changed.get()));
        if (value != nullptr) {
            CFDictionarySetValue(dictionary, key, value);
        } else {
            CFDictionaryRemoveValue(dictionary, key);
        }
        CFArrayAppendValue(mutableItems, changed.get());
    }
    CFPreferencesSetValue(kLoginItemsKey, items.get(), kLoginItemsDomain, scope.user, scope.host);
    return CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host);
}
