#include "ListLockWait.h"

#include "ListScope.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

constexpr int kPollMs = 25;

}  // namespace

LockWait WaitForListLock(GCancellable *cancellable, int timeoutMs) {
    std::string file = ListFilePath(false);
    if (file.empty()) return LockWait::kFree;
    int fd = ::open((file + ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return LockWait::kFree;
    LockWait result = LockWait::kHeld;
    for (int waited = 0; waited <= timeoutMs; waited += kPollMs) {
        if (g_cancellable_is_cancelled(cancellable)) {
            result = LockWait::kCancelled;
            break;
        }
        // Taken and given back at once: only whether someone else holds it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            result = LockWait::kFree;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            result = LockWait::kFree;  // the locked step meets and reports it
            break;
        }
        g_usleep(kPollMs * 1000);
    }
    ::close(fd);
    return result;
}
