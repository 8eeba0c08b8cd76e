// Platform references and text as the C++ programs hold them.
#ifndef LOGINNOTICE_LISTS_CFTEXT_H
#define LOGINNOTICE_LISTS_CFTEXT_H

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <string>

struct CFReleaser {
    void operator()(const void *object) const { CFRelease(object); }
};
// Holds a reference from a Create or Copy call and releases it once.
using CFOwned = std::unique_ptr<const void, CFReleaser>;

// The string as UTF-8 of any length. False when it holds a NUL character,
// which no path and no file name may.
[[nodiscard]] bool StringToUtf8(CFStringRef string, std::string *text /* out */);

#endif
