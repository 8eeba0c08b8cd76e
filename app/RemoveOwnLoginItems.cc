#include "RemoveOwnLoginItems.h"

#include <CoreFoundation/CoreFoundation.h>

#include <RemoveLoginItemsWithPath.h>

#include <vector>

namespace {

void RemoveEntriesForPath(CFStringRef path) {
    char buffer[kBundlePathBufferSize];
    if (CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
        RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, buffer);
        return;
    }
    // A bundle deeper than the usual buffer allows is still cleaned: skipping
    // it would start the notice at every login.
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(path), kCFStringEncodingUTF8) + 1;
    std::vector<char> large(static_cast<size_t>(size));
    if (CFStringGetCString(path, large.data(), size, kCFStringEncodingUTF8)) {
        RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, large.data());
    }
}

}  // namespace

extern "C" int RemoveOwnLoginItems(void) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return 0;
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (url == nullptr) return 0;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (path != nullptr) {
        RemoveEntriesForPath(path);
        CFRelease(path);
    }
    CFRelease(url);
    return 0;
}
