#include "LoginItems.h"

#include "LoginItemsNames.h"

#include <cstring>

extern "C" CFStringRef LoginItemsHostFor(UserScope user) {
    return user == kCFPreferencesAnyUser ? kCFPreferencesCurrentHost : kCFPreferencesAnyHost;
}

namespace {

bool IsKnownUser(UserScope user) { return user == kCFPreferencesCurrentUser || user == kCFPreferencesAnyUser; }

// The stored list (owned by the caller), or NULL when nothing is stored. A
// stored value that is not an array is released and reported as a list that
// cannot be read, through *unreadable.
CFArrayRef CopyList(UserScope user, bool *unreadable) {
    *unreadable = false;
    CFPropertyListRef value = CFPreferencesCopyValue(kLoginItemsKey, kLoginItemsDomain, user, LoginItemsHostFor(user));
    if (value != nullptr && CFGetTypeID(value) != CFArrayGetTypeID()) {
        CFRelease(value);
        *unreadable = true;
        return nullptr;
    }
    return static_cast<CFArrayRef>(value);
}

// A change is a read, an edit of the copy and a write of the whole list; the
// domain's lock held across all three keeps another writer from coming
// between them and having its change overwritten. Retrying when the list
// changed meanwhile was not chosen: an index read from one version of the
// list means another entry in the next, so a caller walking the list needs
// it to hold still for the whole walk, which only the lock gives.
bool LockList(UserScope user) { return _CFPreferencesLockDomain(kLoginItemsDomain, user, LoginItemsHostFor(user)); }
void UnlockList(UserScope user) { _CFPreferencesUnlockDomain(kLoginItemsDomain, user, LoginItemsHostFor(user)); }

int StoreList(UserScope user, CFArrayRef list) {
    CFPreferencesSetValue(kLoginItemsKey, list, kLoginItemsDomain, user, LoginItemsHostFor(user));
    return CFPreferencesSynchronize(kLoginItemsDomain, user, LoginItemsHostFor(user)) ? 1 : 0;
}

// Cuts the text in buffer down to its last non-empty '/'-separated piece;
// text without one (empty, or '/' only) stays as it is.
void KeepLastComponent(char *buffer) {
    size_t end = std::strlen(buffer);
    while (end > 0 && buffer[end - 1] == '/') end--;
    if (end == 0) return;
    size_t start = end;
    while (start > 0 && buffer[start - 1] != '/') start--;
    std::memmove(buffer, buffer + start, end - start);  // the piece may overlap its new place
    buffer[end - start] = '\0';
}

int ReadPath(CFDictionaryRef entry, LoginItemProperty selector, char *buffer, int capacity) {
    if (!CFDictionaryContainsKey(entry, kLoginItemPathKey)) return -1;
    CFTypeRef value = CFDictionaryGetValue(entry, kLoginItemPathKey);
    if (CFGetTypeID(value) != CFStringGetTypeID()) return -1;
    CFStringRef path = CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    if (path == nullptr) return -1;
    // The conversion is told of one byte less than the buffer holds.
    Boolean converted = buffer != nullptr && capacity >= 2 &&
                        CFStringGetCString(path, buffer, capacity - 1, kCFStringEncodingUTF8);
    CFRelease(path);
    if (!converted) return -1;
    if (selector == kLoginItemNameProperty) KeepLastComponent(buffer);
    return 0;
}

int ReadHidden(CFDictionaryRef entry, char *buffer, int capacity) {
    if (!CFDictionaryContainsKey(entry, kLoginItemHideKey)) return -1;
    CFTypeRef value = CFDictionaryGetValue(entry, kLoginItemHideKey);
    const char *text = value == kCFBooleanTrue ? "true" : value == kCFBooleanFalse ? "false" : nullptr;
    // A buffer too small for the word is refused rather than overrun.
    if (text == nullptr || buffer == nullptr || capacity < static_cast<int>(std::strlen(text)) + 1) return -1;
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return 0;
}

}  // namespace

extern "C" {

int LoginItemsCount(UserScope user) {
    if (!IsKnownUser(user)) return 0;
    bool unreadable;
    CFArrayRef list = CopyList(user, &unreadable);
    if (list == nullptr) return 0;
    int count = static_cast<int>(CFArrayGetCount(list));
    CFRelease(list);
    return count;
}

int LoginItemsGetProperty(UserScope user, LoginItemProperty selector, CFIndex index, char *buffer, int capacity) {
    if (selector != kLoginItemPathProperty && selector != kLoginItemNameProperty &&
        selector != kLoginItemHiddenProperty)
        return -1;
    if (index < 0) return -1;
    if (!IsKnownUser(user)) return -1;
    bool unreadable;
    CFArrayRef list = CopyList(user, &unreadable);
    if (list == nullptr) return -1;
    int result = -1;
    if (index < CFArrayGetCount(list)) {
        CFTypeRef entry = CFArrayGetValueAtIndex(list, index);
        if (CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
            auto dict = static_cast<CFDictionaryRef>(entry);
            result = selector == kLoginItemHiddenProperty ? ReadHidden(dict, buffer, capacity)
                                                          : ReadPath(dict, selector, buffer, capacity);
        }
    }
    CFRelease(list);
    return result;
}

int LoginItemsAppend(UserScope user, const char *path, unsigned char hide) {
    CFBooleanRef hideValue = hide == 1 ? kCFBooleanTrue : kCFBooleanFalse;
    if (!IsKnownUser(user)) return 0;
    if (path == nullptr) return 0;
    CFStringRef pathString = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    if (pathString == nullptr) return 0;
    if (!LockList(user)) {
        CFRelease(pathString);
        return 0;
    }
    int result = 0;
    bool unreadable;
    CFArrayRef list = CopyList(user, &unreadable);
    if (list == nullptr && !unreadable) list = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    if (list != nullptr) {
        CFMutableArrayRef items = CFArrayCreateMutableCopy(nullptr, 0, list);
        CFDictionaryRef empty = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks);
        CFMutableDictionaryRef entry = empty != nullptr ? CFDictionaryCreateMutableCopy(nullptr, 0, empty) : nullptr;
        if (items != nullptr && entry != nullptr) {
            CFDictionaryAddValue(entry, kLoginItemHideKey, hideValue);
            CFDictionaryAddValue(entry, kLoginItemPathKey, pathString);
            CFArrayAppendValue(items, entry);
            result = StoreList(user, items);
        }
        if (entry != nullptr) CFRelease(entry);
        if (empty != nullptr) CFRelease(empty);
        if (items != nullptr) CFRelease(items);
        CFRelease(list);
    }
    UnlockList(user);
    CFRelease(pathString);
    return result;
}

int LoginItemsRemoveAt(UserScope user, CFIndex index) {
    if (index < 0) return 0;
    if (!IsKnownUser(user)) return 0;
    if (!LockList(user)) return 0;
    int result = 0;
    bool unreadable;
    CFArrayRef list = index <= LoginItemsCount(user) - 1 ? CopyList(user, &unreadable) : nullptr;
    if (list == nullptr) {
        UnlockList(user);
        return 0;
    }
    CFMutableArrayRef items = CFArrayCreateMutableCopy(nullptr, 0, list);
    if (items != nullptr) {
        if (index < CFArrayGetCount(items)) {
            CFArrayRemoveValueAtIndex(items, index);
            result = StoreList(user, items);
        }
        CFRelease(items);
    }
    CFRelease(list);
    UnlockList(user);
    return result;
}

}  // extern "C"
