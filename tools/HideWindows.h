// Starting login items hidden: the desktop is asked to iconify their windows
// as they appear. X11 with an EWMH window manager only.
#ifndef LOGINNOTICE_TOOLS_HIDEWINDOWS_H
#define LOGINNOTICE_TOOLS_HIDEWINDOWS_H

#include <string>
#include <sys/types.h>
#include <vector>

// Asks the desktop to hide the windows that the processes pids open, as they
// appear. Returns "" once a watcher has been started; otherwise a short phrase
// saying why hiding cannot be honoured here (for example "no X display",
// "a Wayland session", "the window manager does not list its windows"),
// and the windows will show normally.
//
// The watcher is a child process of the caller, in a session of its own; it
// ends within 60 seconds, sooner once every one of pids has ended (a zombie
// counts as ended). Ids that cannot name a process (0 or less) are ignored,
// and when none is left there is nothing to watch: "" and no watcher.
std::string StartHidingWindows(const std::vector<pid_t> &pids);

#endif
