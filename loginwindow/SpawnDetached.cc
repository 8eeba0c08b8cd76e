#include "SpawnDetached.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Says why the start failed with the system's error number.
[[nodiscard]] bool Fail(int number, std::string *error) {
    // The kernel's own phrase for this one says little to a person.
    *error = number == ENOEXEC ? "it is not a program this system can run (a script needs a #! line)"
                               : std::strerror(number);
    return false;
}

// Code the child runs on its own stack in our memory is left out of the
// sanitizers: their bookkeeping for a stack that is never returned from
// would stay behind in ours.
#define CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

// In the child, before its exec, sharing our memory: system calls only, no
// allocation and no lock. Returns only when something failed, with its
// errno.
CHILD_CODE int RunChild(int program, bool script, char *const argv[], int folder) {
    if (::setsid() < 0) return errno;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; number++) {
        if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return errno;
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) return errno;
    if (input != 0 && (::dup2(input, 0) < 0 || ::close(input) != 0)) return errno;
    if (input == 0 && ::fcntl(0, F_SETFD, 0) != 0) return errno;
    if (folder >= 0 && ::fchdir(folder) != 0) return errno;
    // Everything past 0-2 closes at the exec; a script's own descriptor
    // stays for its interpreter.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) return errno;
    if (script && ::fcntl(program, F_SETFD, 0) != 0) return errno;
    ::syscall(SYS_execveat, program, "", argv, environ, AT_EMPTY_PATH);
    return errno;
}

// What the child is handed, and where it leaves why its exec failed: it
// shares our memory until it execs.
struct Child {
    int program;
    bool script;
    char *const *argv;
    int folder;
    int error;
};

CHILD_CODE int ChildMain(void *data) {
    auto *child = static_cast<Child *>(data);
    child->error = RunChild(child->program, child->script, child->argv, child->folder);
    ::_exit(127);
}

// The child's own stack while it shares our memory; it execs long before
// using much of it.
constexpr size_t kChildStackBytes = 64 * 1024;

}  // namespace

bool SpawnDetached(int program, bool script, const std::vector<std::string> &words, int folder, pid_t *pid,
                   std::string *error) {
    if (words.empty() || program < 0) {
        *error = "there is nothing to run";
        return false;
    }
    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    void *stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
    if (stack == MAP_FAILED) return Fail(errno, error);
    Child child{program, script, argv.data(), folder, 0};
    // As posix_spawn does: the child shares our memory and we wait until it
    // has exec'd (CLONE_VM | CLONE_VFORK), so nothing of ours is copied; no
    // signal may run one of our handlers in it before it has put every
    // handler back to the default.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    pid_t started = ::clone(ChildMain, static_cast<char *>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                            &child);
    int number = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kChildStackBytes);
    if (started < 0) return Fail(number, error);
    if (child.error != 0) {
        while (::waitpid(started, nullptr, 0) < 0 && errno == EINTR) {
        }
        return Fail(child.error, error);
    }
    *pid = started;
    return true;
}
