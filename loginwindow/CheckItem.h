// Whether an item may be listed for every user, asked of the login
// window's program by `loginitems --all-users add --each-user`: the
// decision is the planner's, which the command does not load (it would
// bring GIO into every run of the command).
#ifndef LOGINNOTICE_LOGINWINDOW_CHECKITEM_H
#define LOGINNOTICE_LOGINWINDOW_CHECKITEM_H

#include <string>

// Decides on path (a full path) as a login decides on an item of the
// all-users list, and starts nothing. 0 when it would start; 1 with the
// reason on standard output, one line, when it would not.
int CheckAllUsersItem(const std::string &path);

#endif
