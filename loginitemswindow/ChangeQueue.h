// Every change the window makes (to your list, or to an autostart entry)
// runs off the main loop, one at a time, in the order asked: a change may
// wait for the list's lock, and the window must answer meanwhile.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_CHANGEQUEUE_H
#define LOGINNOTICE_LOGINITEMSWINDOW_CHANGEQUEUE_H

#include <gio/gio.h>

#include <functional>
#include <string>

enum class ChangeEnd { kDone, kFailed, kCancelled };

struct Change {
    // Runs in a worker thread; must touch no widget.
    std::function<bool(std::string *error)> run;
    // Runs on the main loop once the change has ended, however it ended.
    std::function<void(ChangeEnd end, const std::string &error)> ended;
    // The change edits your own list: the list's lock is taken before run,
    // so that a change cancelled while it waits is dropped unwritten.
    bool ownList = false;
};

// Queues change behind those asked before it. The returned cancellable (a
// reference to release) drops the change if cancelled before it starts to
// write: while it is queued, or while it waits for the lock. Once it writes
// it lands, and ended says kDone or kFailed.
GCancellable *QueueChange(Change change);

#endif
