/*
 * Looks up "message" in the main bundle and takes getting the key itself back as a missing text,
 * which becomes an error naming the bundle's path.
 */
#include "NoticeText.h"

#include <CoreFoundation/CoreFoundation.h>

#include "CFText.h"
#include "ShownText.h"

namespace {

// The main bundle's path, or "" when there is none.
std::string BundlePath(CFBundleRef bundle) {
    // Each failure here gives "", for which the error text says "of this program" instead.
    if (bundle == nullptr) return "";
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (url == nullptr) return "";
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    CFOwned holder(path);
    std::string text;
    if (path == nullptr || !StringToUtf8(path, &text)) return "";
    return text;
}

}  // namespace

bool CheckNoticeText(std::string *error) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    std::string path = BundlePath(bundle);
    if (bundle != nullptr) {
        // The lookup gives the key back when no table has it.
        CFStringRef message = CFBundleCopyLocalizedString(bundle, CFSTR("message"), nullptr, nullptr);
        // A table whose text is exactly "message" counts as missing too, since the two cases look
        // the same here.
        bool found = CFStringCompare(message, CFSTR("message"), 0) != kCFCompareEqualTo;
        CFRelease(message);
        if (found) return true;
    }
    *error = "the bundle " + (path.empty() ? std::string("of this program") : ShownPath(path)) +
             " has no text for \"message\" in the user's language or its development region; "
             "nothing is shown and the login items are left as they were";
    return false;
}
