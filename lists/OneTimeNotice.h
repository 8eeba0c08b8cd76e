// Whether a bundle is a one-time notice: shown once, it removes its own
// entries from the list that started it, which the all-users list does not
// let it do.
#ifndef LOGINNOTICE_LISTS_ONETIMENOTICE_H
#define LOGINNOTICE_LISTS_ONETIMENOTICE_H

#include <string>

// True when path is a bundle whose Contents/Info.plist holds the boolean
// "LoginNoticeOneTime" set to true; false for anything else, also for what
// cannot be read.
bool IsOneTimeNotice(const std::string &path);

#endif
