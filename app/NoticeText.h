// Whether the notice has a text to show at all.
#ifndef LOGINNOTICE_NOTICETEXT_H
#define LOGINNOTICE_NOTICETEXT_H

#include <string>

// True when the main bundle gives a text for "message" in the user's
// language or its development region's. A bundle without one would show
// the key's name; false then, with *error naming the bundle.
[[nodiscard]] bool CheckNoticeText(std::string *error);

#endif
