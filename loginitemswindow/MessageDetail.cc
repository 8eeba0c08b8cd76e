#include "MessageDetail.h"

namespace {

// Between a line's message and its detail: a control character, so that no
// message or detail holds it (both come through ShownText or gettext).
constexpr char kDetailMark = '\x1f';

void AddLine(std::string *to, const std::string &line) {
    if (line.empty()) return;
    *to += (to->empty() ? "" : "\n") + line;
}

}  // namespace

std::string WithDetail(const std::string &message, const std::string &detail) {
    return detail.empty() ? message : message + kDetailMark + detail;
}

void SplitDetail(const std::string &text, std::string *message, std::string *detail) {
    message->clear();
    detail->clear();
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t mark = line.find(kDetailMark);
        AddLine(message, line.substr(0, mark));
        if (mark == std::string::npos) {
            start = end + 1;
            continue;
        }
        // A message given more detail after it: each part said once.
        std::string more = line.substr(mark + 1);
        for (size_t again; (again = more.find(kDetailMark)) != std::string::npos;) more.replace(again, 1, "; ");
        AddLine(detail, more);
        start = end + 1;
    }
}
