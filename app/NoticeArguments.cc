#include "NoticeArguments.h"

#include "ShownText.h"

#include <string_view>

bool ParseNoticeArguments(int argc, char *const argv[], NoticeMode *mode, std::string *error) {
    *mode = NoticeMode::kNotice;
    if (argc <= 1) return true;
    // One word at most: a notice started with more than it knows is not
    // started as the login would start it, and shows nothing.
    std::string_view word = argv[1] != nullptr ? argv[1] : "";
    if (argc > 2) {
        *error = "too many arguments";
        return false;
    }
    if (word == "--help" || word == "-h") *mode = NoticeMode::kHelp;
    else if (word == "--version") *mode = NoticeMode::kVersion;
    else if (word == "--preview") *mode = NoticeMode::kPreview;
    if (*mode != NoticeMode::kNotice) return true;
    *error = "unknown argument '" + ShownPath(word) + "'";
    return false;
}
