/*
 * Looks for a regular Contents/Info.plist first and only then has CFBundle read the marking key,
 * answering false as soon as a step fails.
 */
#include "OneTimeNotice.h"

#include "CFText.h"

#include <sys/stat.h>

bool IsOneTimeNotice(const std::string &path) {
    struct stat st;
    // stat follows links, so a link to a regular file passes, while a folder of that name is
    // turned away before a bundle is made.
    if (::stat((path + "/Contents/Info.plist").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    CFOwned pathText(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    CFOwned url(pathText ? CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(pathText.get()),
                                                         kCFURLPOSIXPathStyle, true)
                         : nullptr);
    CFOwned bundle(url ? CFBundleCreate(nullptr, static_cast<CFURLRef>(url.get())) : nullptr);
    if (!bundle) return false;
    // The value is borrowed from bundle and only compared by pointer: the text "true" does not
    // count.
    return CFBundleGetValueForInfoDictionaryKey(static_cast<CFBundleRef>(const_cast<void *>(bundle.get())),
                                                CFSTR("LoginNoticeOneTime")) == kCFBooleanTrue;
}
