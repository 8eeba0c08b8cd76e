// Waiting for your list's lock in a way Cancel can end: the preferences
// service's own wait cannot be interrupted, so a change first waits here,
// asking the lock file (a flock, as every writer takes it) whether it is
// free, and goes on to its locked step only once it is.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_LISTLOCKWAIT_H
#define LOGINNOTICE_LOGINITEMSWINDOW_LISTLOCKWAIT_H

#include <gio/gio.h>

enum class LockWait { kFree, kHeld, kCancelled };

// Waits up to timeoutMs for nobody to hold the lock of your list: kFree
// (another writer may still take it first; the locked step then waits its
// own turn), kHeld when it was held all along, kCancelled as soon as
// cancellable is. A lock file that is not there is free.
LockWait WaitForListLock(GCancellable *cancellable, int timeoutMs);

#endif
