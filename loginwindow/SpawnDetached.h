// Starts a program that outlives its starter, without a shell.
#ifndef LOGINNOTICE_LOGINWINDOW_SPAWNDETACHED_H
#define LOGINNOTICE_LOGINWINDOW_SPAWNDETACHED_H

#include <string>
#include <sys/types.h>
#include <vector>

// Starts the program argv[0] (a full path) with argv in a session of its
// own, in folder ("" keeps the current one), standard input from /dev/null,
// every signal at its default and unblocked, no descriptor but 0-2
// inherited, and does not wait for it. True with *pid set; false with
// *error saying why it could not be started (a folder that cannot be
// entered included).
[[nodiscard]] bool SpawnDetached(const std::vector<std::string> &argv, const std::string &folder,
                                 pid_t *pid /* out */, std::string *error);

#endif
