// Starting login items hidden: the desktop is asked to iconify their windows
// as they appear. X11 with an EWMH window manager only.
#ifndef LOGINNOTICE_LOGINWINDOW_HIDEWINDOWS_H
#define LOGINNOTICE_LOGINWINDOW_HIDEWINDOWS_H

#include <string>
#include <sys/types.h>
#include <vector>

// A login item started hidden: its process, and the WM_CLASS names its
// windows may carry (LaunchPlan::windowClasses), for the windows that
// do not name their process (_NET_WM_PID), as some older X programs do.
struct HiddenItem {
    pid_t pid;
    std::vector<std::string> windowClasses;
    std::string shownPath;  // the item as messages show it (ShownPath)
};

// Asks the desktop to hide the windows of items, as they appear: a window
// that the X server says one of their processes made (X-Resource); where
// the server cannot say, a window naming one of their processes
// (_NET_WM_PID); and only where neither can be had, a window that appeared
// after the watch began and whose WM_CLASS name or class is one of theirs.
// The watcher reads the window list a few times a second, whatever else
// changes on the display. True once a watcher has been started; otherwise
// false with *error, a short phrase saying why hiding cannot be honoured
// here (for example "no X display", "a Wayland session", "the window
// manager does not list its windows"), and the windows will show normally.
//
// The watcher is a child process of the caller, in a session of its own; it
// ends within 60 seconds, sooner once every one of pids has ended (a zombie
// counts as ended). Ids that cannot name a process (0 or less) are ignored,
// and when none is left there is nothing to watch: true and no watcher.
// When the watch ends, each item none of whose windows was found gets one
// line on standard error, begun with name.
[[nodiscard]] bool StartHidingWindows(const std::vector<HiddenItem> &items, const std::string &name,
                                      std::string *error);

#endif
