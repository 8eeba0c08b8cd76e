// The loginitems command line: one command, its argument and the options,
// which may stand anywhere before a "--".
#ifndef LOGINNOTICE_TOOLS_COMMANDLINE_H
#define LOGINNOTICE_TOOLS_COMMANDLINE_H

#include <string>
#include <vector>

enum class Command { kHelp, kVersion, kList, kCount, kShow, kAdd, kRemove, kRemovePath, kHide, kUnhide, kLaunch };

struct CommandLine {
    Command command = Command::kHelp;
    bool allUsers = false;
    bool json = false;
    bool hide = false;
    bool eachUser = false;  // --all-users add only: delivered once to each user's own list
    bool dryRun = false;
    // INDEX (digits only), or one or more PATHs (none empty), as typed.
    std::vector<std::string> arguments;
};

// Fills *line when the command line is well formed; otherwise false with
// *error saying what is wrong with it, as one line without the program
// name. -h/--help and --version win over everything else on the line.
[[nodiscard]] bool ParseCommandLine(int argc, char *const argv[], CommandLine *line /* out */, std::string *error);

#endif
