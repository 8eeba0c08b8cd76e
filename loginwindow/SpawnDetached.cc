#include "SpawnDetached.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace {

// Owns the spawn attributes and file actions for one call.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

// Says why the start failed with the system's error number.
[[nodiscard]] bool Fail(int number, std::string *error) {
    // The kernel's own phrase for this one says little to a person.
    *error = number == ENOEXEC ? "it is not a program this system can run (a script needs a #! line)"
                               : std::strerror(number);
    return false;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string> &words, const std::string &folder, pid_t *pid,
                   std::string *error) {
    if (words.empty()) {
        *error = "there is nothing to run";
        return false;
    }
    SpawnSetup setup;
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    int failed = posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (failed == 0) failed = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (failed == 0) failed = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (failed == 0) failed = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (failed == 0) failed = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // In the child, before the program runs: a folder gone since the plan
    // makes posix_spawn fail with its reason, and nothing starts.
    if (failed == 0 && !folder.empty()) failed = posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
    if (failed != 0) return Fail(failed, error);

    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    // posix_spawn never falls back to a shell, unlike the exec*p calls.
    failed = posix_spawn(pid, words[0].c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    return failed == 0 || Fail(failed, error);
}
