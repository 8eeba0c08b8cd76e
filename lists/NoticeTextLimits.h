// How much text a notice shows: a message is a title and an explanation a
// few paragraphs. Anything longer is a mistake or an attack, and laying out
// megabytes of text takes GTK minutes and gigabytes.
#ifndef LOGINNOTICE_LISTS_NOTICETEXTLIMITS_H
#define LOGINNOTICE_LISTS_NOTICETEXTLIMITS_H

#include <cstddef>
#include <string>

// UTF-8 bytes, not counting a cut's mark.
constexpr size_t kMaxNoticeMessageBytes = 1024;
constexpr size_t kMaxNoticeExplanationBytes = 16 * 1024;

// The limit for the strings key "message" or "explanation" (any other key
// gets the explanation's).
size_t NoticeTextLimit(const std::string &key);

// "1 KiB" or "16 KiB": the limit as the messages name it.
std::string NoticeTextLimitText(const std::string &key);

// text when it fits in limit bytes; else its longest start of whole UTF-8
// characters within limit, followed by "…". Bytes that are not UTF-8 count
// as characters of one byte each.
std::string CutNoticeText(const std::string &text, size_t limit);

#endif
