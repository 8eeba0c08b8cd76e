#include "SpawnDetached.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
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

// In the child, between fork and exec: only calls that are safe there.
// Returns only when something failed, with its errno.
int RunChild(int program, bool script, char *const argv[], int folder) {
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
    // Everything past 0-2 closes at the exec, the report pipe included;
    // a script's own descriptor stays for its interpreter.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) return errno;
    if (script && ::fcntl(program, F_SETFD, 0) != 0) return errno;
    ::syscall(SYS_execveat, program, "", argv, environ, AT_EMPTY_PATH);
    return errno;
}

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
    // The child tells why its exec failed through this pipe; a successful
    // exec closes it with nothing said.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Fail(errno, error);
    pid_t child = ::fork();
    if (child < 0) {
        int number = errno;
        ::close(report[0]);
        ::close(report[1]);
        return Fail(number, error);
    }
    if (child == 0) {
        ::close(report[0]);
        int number = RunChild(program, script, argv.data(), folder);
        while (::write(report[1], &number, sizeof number) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    int number = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &number, sizeof number);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof number)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return Fail(number, error);
    }
    *pid = child;
    return true;
}
