// Starts a program that outlives its starter, without a shell.
#ifndef LOGINNOTICE_TOOLS_SPAWNDETACHED_H
#define LOGINNOTICE_TOOLS_SPAWNDETACHED_H

#include "LaunchItem.h"

#include <string>
#include <sys/types.h>

// Starts command in a session of its own, standard input from /dev/null,
// every signal at its default and unblocked, no descriptor but 0-2 inherited,
// and does not wait for it. Returns "" with *pid set, or why it could not be
// started (the program missing, not runnable, the folder missing).
std::string SpawnDetached(const LaunchCommand &command, pid_t *pid /* out */);

#endif
