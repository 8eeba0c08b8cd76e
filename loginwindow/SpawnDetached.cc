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

std::string Reason(int error) {
    // The kernel's own phrase for this one says little to a person.
    if (error == ENOEXEC) return "it is not a program this system can run (a script needs a #! line)";
    return std::strerror(error);
}

}  // namespace

std::string SpawnDetached(const std::vector<std::string> &words, const std::string &folder, pid_t *pid) {
    if (words.empty()) return "there is nothing to run";
    SpawnSetup setup;
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    int error = posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (error == 0) error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // In the child, before the program runs: a folder gone since the plan
    // makes posix_spawn fail with its reason, and nothing starts.
    if (error == 0 && !folder.empty()) error = posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
    if (error != 0) return Reason(error);

    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    // posix_spawn never falls back to a shell, unlike the exec*p calls.
    error = posix_spawn(pid, words[0].c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    return error == 0 ? "" : Reason(error);
}
