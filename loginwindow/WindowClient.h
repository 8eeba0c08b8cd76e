// Which process made a window, as the X server knows it from the
// connection the window was created on (the X-Resource extension), rather
// than as the window claims it.
#ifndef LOGINNOTICE_LOGINWINDOW_WINDOWCLIENT_H
#define LOGINNOTICE_LOGINWINDOW_WINDOWCLIENT_H

#include <X11/Xlib.h>
#include <sys/types.h>

// Whether ClientProcessOf can answer on display: the server has X-Resource
// 1.2 or later, and the id it gives for the caller's own connection is the
// caller's. A server on another machine, or one in another process-id
// namespace, gives ids that mean nothing here.
[[nodiscard]] bool ServerNamesClientProcesses(Display *display);

// The process whose connection created window, or 0 when the server cannot
// tell (a client connected over the network, for one). Call only once
// ServerNamesClientProcesses has said yes.
pid_t ClientProcessOf(Display *display, Window window);

#endif
