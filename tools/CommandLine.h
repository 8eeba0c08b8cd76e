// The loginitems command line: one command, its argument and the options,
// which may stand anywhere before a "--".
#ifndef LOGINNOTICE_TOOLS_COMMANDLINE_H
#define LOGINNOTICE_TOOLS_COMMANDLINE_H

#include <string>
#include <vector>

enum class Command {
    kHelp,
    kVersion,
    kList,
    kCount,
    kShow,
    kAdd,
    kRemove,
    kRemovePath,
    kHide,
    kUnhide,
    kDisable,
    kEnable,
    kLaunch,
    kStatus,
    kWithdraw,
    kRedeliver,
    kFile,
};

struct CommandLine {
    Command command = Command::kHelp;
    bool allUsers = false;
    bool json = false;
    bool hide = false;
    bool eachUser = false;  // --all-users add only: delivered once to each user's own list
    bool dryRun = false;  // launch, or a change: check it, print the list it makes, write nothing
    std::string until;  // --until DATE, as typed (--each-user only); "" for none
    std::string user;   // --user NAME (status only); "" for every user
        // INDEX (digits only), or PATHs (none empty; one or more, but for
    // status, which takes none too), as typed.
    std::vector<std::string> arguments;
};

// Fills *line when the command line is well formed; otherwise false with
// *error saying what is wrong with it, as one line without the program
// name. -h/--help and --version win over everything else on the line.
[[nodiscard]] bool ParseCommandLine(int argc, char *const argv[], CommandLine *line /* out */, std::string *error);

#endif
