// What the notice's program was asked to do by its arguments.
#ifndef LOGINNOTICE_NOTICEARGUMENTS_H
#define LOGINNOTICE_NOTICEARGUMENTS_H

#include <string>

enum class NoticeMode {
    kNotice,   // no arguments: show the notice, then leave the login items
    kPreview,  // show the notice and touch no list
    kHelp,
    kVersion,
};

// The mode for argv; false with *error naming the argument that is not one.
[[nodiscard]] bool ParseNoticeArguments(int argc, char *const argv[], NoticeMode *mode, std::string *error);

#endif
