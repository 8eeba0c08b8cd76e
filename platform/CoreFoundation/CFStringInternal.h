#ifndef LOGINNOTICE_CFSTRINGINTERNAL_H
#define LOGINNOTICE_CFSTRINGINTERNAL_H

#include "CFRuntime.h"

#include <string>
#include <string_view>

// Text is held as UTF-8; the UTF-16 length is counted when the text changes.
struct __CFString : CFObject {
    explicit __CFString(std::string text);
    void SetText(std::string text);
    bool Equal(const CFObject *other) const override;
    CFHashCode Hash() const override;

    std::string utf8;
    CFIndex utf16Length = 0;
};

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool CFIsValidUTF8(std::string_view bytes);

// Appends code point cp to out as UTF-8.
void AppendUTF8(std::string &out, uint32_t cp);

// The text of a string reference, checked to be a string.
const std::string &CFStringText(CFStringRef string);

// A new string holding text, which must be valid UTF-8.
CFStringRef CFStringCreateFromUTF8(std::string text);

#endif
