#include "RemoveOwnLoginItems.h"

#include <CoreFoundation/CoreFoundation.h>

#include "DeliveryRecord.h"
#include "DeliveryTime.h"
#include "LoginItemsNames.h"
#include "RemoveLoginItemsWithPath.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

#define OWN_LIST kLoginItemsDomain, kCFPreferencesCurrentUser, LoginItemsHostFor(kCFPreferencesCurrentUser)

// Whether the list, as this process sees it, still holds an entry with path;
// an unreadable list may hold anything.
bool MayHoldEntryWithPath(const char *path) {
    CFStringRef unreadable = _CFPreferencesCopyReadProblem(OWN_LIST);
    if (unreadable != nullptr) {
        CFRelease(unreadable);
        return true;
    }
    char buffer[kLoginItemBufferSize];
    int count = LoginItemsCount(kCFPreferencesCurrentUser);
    for (int index = 0; index < count; index++) {
        if (LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, index, buffer,
                                  sizeof buffer) == 0 &&
            std::strcmp(buffer, path) == 0) {
            return true;
        }
    }
    return false;
}

// 1 when no entry with path is left in the list's file.
int RemoveEntriesWithPath(const char *path) {
    // Without the lock nothing can be removed, and there is nothing to do
    // when no entry has the path.
    if (!_CFPreferencesLockDomain(OWN_LIST)) return MayHoldEntryWithPath(path) ? 0 : 1;
    // The removal is the user's confirmation. Its record for a delivery
    // for each user is set first, so that the removal's own save writes
    // both: the two never part.
    if (MayHoldEntryWithPath(path)) {
        std::string unread;
        // A record that cannot be read keeps the removal all the same: the
        // notice must not come back for it.
        static_cast<void>(RecordConfirmation(path, AbsoluteTimeNow(), &unread));
    }
    RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, path);
    // A removal whose save failed stays pending in this process's view,
    // where it looks done; saving once more writes it or shows that it
    // cannot be written.
    bool saved = CFPreferencesSynchronize(OWN_LIST);
    bool left = !saved || MayHoldEntryWithPath(path);
    _CFPreferencesUnlockDomain(OWN_LIST);
    return left ? 0 : 1;
}

int RemoveEntriesForPath(CFStringRef path) {
    char buffer[kBundlePathBufferSize];
    if (CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
        return RemoveEntriesWithPath(buffer);
    }
    // A bundle deeper than the usual buffer allows is still cleaned: skipping
    // it would start the notice at every login.
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(path), kCFStringEncodingUTF8) + 1;
    std::vector<char> large(static_cast<size_t>(size));
    if (!CFStringGetCString(path, large.data(), size, kCFStringEncodingUTF8)) return 0;
    return RemoveEntriesWithPath(large.data());
}

}  // namespace

extern "C" int RemoveOwnLoginItems(void) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return 0;
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (url == nullptr) return 0;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    int removed = 0;
    if (path != nullptr) {
        removed = RemoveEntriesForPath(path);
        CFRelease(path);
    }
    CFRelease(url);
    return removed;
}
