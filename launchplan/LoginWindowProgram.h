// The login window's own programs: an item that is one of them would start
// every item again at each start, without end.
#ifndef LOGINNOTICE_LAUNCHPLAN_LOGINWINDOWPROGRAM_H
#define LOGINNOTICE_LAUNCHPLAN_LOGINWINDOWPROGRAM_H

#include <string>
#include <sys/stat.h>

// Whether the file st describes is the program this process runs when it is
// the login window (/proc/self/exe, however it is reached), or the
// installed login window or `loginitems` command.
bool IsLoginWindowProgram(const struct stat &st);

// Checks that st is not one of them. False with *error the bare reason ("it
// is the login window itself, which would start every item again").
[[nodiscard]] bool CheckNotLoginWindow(const struct stat &st, std::string *error);

#endif
