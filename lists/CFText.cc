#include "CFText.h"

bool CopyWholeText(CFStringRef string, std::string *text) {
    CFIndex length = CFStringGetLength(string), size = 0;
    if (CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                         &size) != length) {
        return false;
    }
    text->assign(static_cast<size_t>(size), '\0');
    return CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                            reinterpret_cast<UInt8 *>(text->data()), size, nullptr) == length;
}

bool StringToUtf8(CFStringRef string, std::string *text) {
    // A NUL would end the text early wherever it is handed on as a C string.
    if (!CopyWholeText(string, text) || text->find('\0') != std::string::npos) {
        text->clear();
        return false;
    }
    return true;
}
