// Starts a program that outlives its starter, without a shell, from the
// descriptor it was checked through: no path is looked up again between the
// check and the start.
#ifndef LOGINNOTICE_LOGINWINDOW_SPAWNDETACHED_H
#define LOGINNOTICE_LOGINWINDOW_SPAWNDETACHED_H

#include <string>
#include <sys/types.h>
#include <vector>

// Runs the program open as program (argv[0] is only its name) with argv, in
// a session of its own, in the folder open as folder (-1 keeps the current
// one), standard input from /dev/null, every signal at its default and
// unblocked, no descriptor but 0-2 inherited, and does not wait for it. A
// script (script true) runs through its #! line, and its interpreter reads
// it as /dev/fd/N, the one descriptor left open for it. True with *pid set
// once the program runs; false with *error saying why it could not be
// started.
[[nodiscard]] bool SpawnDetached(int program, bool script, const std::vector<std::string> &argv, int folder,
                                 pid_t *pid /* out */, std::string *error);

#endif
