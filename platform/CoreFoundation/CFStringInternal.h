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

// How many of the first bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), up to the first that is not.
size_t CFValidUTF8Length(std::string_view bytes);
// True when all of bytes are well-formed UTF-8.
bool CFIsValidUTF8(std::string_view bytes);

// Appends UTF-16 text in the given byte order to out as UTF-8, up to its
// first fault; false when there is one (a lone surrogate, an odd last
// byte), so that a reader may keep what came before it.
bool CFAppendUTF16(std::string_view bytes, bool bigEndian, std::string &out);

// True when every byte is ASCII (below 0x80).
bool CFIsASCII(std::string_view bytes);

// Appends code point cp to out as UTF-8.
void AppendUTF8(std::string &out, uint32_t cp);

// The text of a string reference, checked to be a string.
const std::string &CFStringText(CFStringRef string);

// A new string holding text, which must be valid UTF-8.
CFStringRef CFStringCreateFromUTF8(std::string text);

#endif
