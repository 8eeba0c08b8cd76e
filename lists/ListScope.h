// Which login-item list a program works on, and where it is kept: the one
// place the programs learn the list's scope, host and file.
#ifndef LOGINNOTICE_LISTS_LISTSCOPE_H
#define LOGINNOTICE_LISTS_LISTSCOPE_H

#include "LoginItems.h"

#include <string>

struct Scope {
    bool allUsers;
    UserScope user;
    CFStringRef host;
    std::string file;  // where the list is kept, for messages
};

// The all-users list or the current user's, with the file the preferences
// service keeps it in.
Scope ScopeFor(bool allUsers);

// The file the preferences service keeps the list in, as it places it
// itself: $XDG_CONFIG_HOME/preferences/loginwindow.plist ($HOME/.config
// when XDG_CONFIG_HOME is not a full path) for your own, <first full path
// in $XDG_CONFIG_DIRS that is root's and that no one else can change, else
// /etc/xdg>/preferences/ByHost/loginwindow.<machine id>.plist for all
// users. "" when it cannot say.
std::string ListFilePath(bool allUsers);

// The entries of XDG_CONFIG_DIRS passed over for the all-users list, each
// with why ("/home/u/.config/kdedefaults (/home/u is owned by uid 1002, not
// root)", several joined by "; "); "" when none was.
std::string AllUsersFoldersPassedOver();

// "your login-item list (<file>)" or "the all-users login-item list (<file>)".
std::string ListName(const Scope &scope);

#endif
