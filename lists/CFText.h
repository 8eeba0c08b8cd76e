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

// The whole text of string as UTF-8, NUL characters included, so that
// "k\0a" and "k\0b" stay two keys and "/nul\0/evil" is not cut at the NUL
// (a C string conversion would stop there). False only when it cannot be
// converted.
[[nodiscard]] bool CopyWholeText(CFStringRef string, std::string *text /* out */);

// The string as UTF-8 of any length. False when it holds a NUL character,
// which no path and no file name may.
[[nodiscard]] bool StringToUtf8(CFStringRef string, std::string *text /* out */);

#endif
