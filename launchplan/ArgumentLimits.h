// What the kernel refuses to start: a word past 128 KiB, or words and
// environment together past ARG_MAX. Known at the plan so that the dry run
// says what the real run meets.
#ifndef LOGINNOTICE_LAUNCHPLAN_ARGUMENTLIMITS_H
#define LOGINNOTICE_LAUNCHPLAN_ARGUMENTLIMITS_H

#include <string>
#include <vector>

// Checks words (argv[0] first) as execve would take them with this
// process's environment: each word with its NUL within MAX_ARG_STRLEN, and
// the words, the environment, their pointers and the program's path within
// sysconf(_SC_ARG_MAX). False with *error saying which.
[[nodiscard]] bool CheckArgumentSize(const std::vector<std::string> &words, std::string *error);

// The same check, on the least the words of a desktop entry's Exec line
// (field codes still in it, %k already put in) can come to once it is
// split: GLib's splitting takes a few hundred bytes for each word, so a
// line that cannot start is refused before it is split. A line that passes
// may still fail CheckArgumentSize once split.
[[nodiscard]] bool CheckExecLineSize(const std::string &exec, std::string *error);

#endif
