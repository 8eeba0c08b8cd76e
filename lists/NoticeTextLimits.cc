#include "NoticeTextLimits.h"

size_t NoticeTextLimit(const std::string &key) {
    return key == "message" ? kMaxNoticeMessageBytes : kMaxNoticeExplanationBytes;
}

std::string NoticeTextLimitText(const std::string &key) {
    return std::to_string(NoticeTextLimit(key) / 1024) + " KiB";
}

std::string CutNoticeText(const std::string &text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back over continuation bytes to the start of the character that does
    // not fit whole; at most three, so a run of stray ones is cut as bytes.
    for (size_t back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; back++) {
        end--;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = limit;
    return text.substr(0, end) + "\u2026";
}
