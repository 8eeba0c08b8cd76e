// Where the preferences service keeps each login-item list, so that the
// command can name the file and say why it could not be written (the
// service itself says why it could not be read).
// The store itself never needs this: it goes through the service.
#ifndef LOGINNOTICE_LOGINITEMS_PREFERENCEFILES_H
#define LOGINNOTICE_LOGINITEMS_PREFERENCEFILES_H

#include <string>

// The current user's file, $XDG_CONFIG_HOME/preferences/loginwindow.plist
// ($HOME/.config when XDG_CONFIG_HOME is not an absolute path), or the
// all-users file, <first absolute folder of $XDG_CONFIG_DIRS>/preferences/
// ByHost/loginwindow.<machine id>.plist (/etc/xdg when there is none), as
// the preferences service places them.
std::string LoginItemsFilePath(bool allUsers);

// Why the file cannot be replaced, as a short phrase, or "" when nothing
// wrong can be seen: the nearest folder on its path that exists must be a
// folder we may write in.
std::string DescribeWriteProblem(const std::string &file);

#endif
