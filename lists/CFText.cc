#include "CFText.h"

#include <cstring>

bool StringToUtf8(CFStringRef string, std::string *text) {
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    text->assign(static_cast<size_t>(size), '\0');
    // The conversion refuses a string holding a NUL, which would end the
    // C string early.
    if (!CFStringGetCString(string, text->data(), size, kCFStringEncodingUTF8)) {
        text->clear();
        return false;
    }
    text->resize(std::strlen(text->c_str()));
    return true;
}
