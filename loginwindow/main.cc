// loginwindow: the Linux stand-in for the platform's login window. Run at
// the start of a desktop session (by `loginitems launch` or the autostart
// entry), it starts the items of both login-item lists.
//
//     loginwindow [--dry-run]
//     loginwindow --check-all-users-item PATH
#include "CheckItem.h"
#include "Launch.h"
#include "PathText.h"
#include "StandardDescriptors.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char *argv[]) {
    // Lines on standard error begin with the name it was run by:
    // `loginitems launch` runs it as "loginitems".
    std::string name = LastPathComponent(argc > 0 && argv[0][0] != '\0' ? argv[0] : "loginwindow");
    if (OpenClosedStandardDescriptors() == 0) {
        std::fprintf(stderr, "%s: cannot open /dev/null for a closed standard input, output or error\n",
                     name.c_str());
        return 1;
    }
    // Only the character set: stored text is shown escaped where the
    // terminal's is not UTF-8. Messages and numbers stay as they are.
    std::setlocale(LC_CTYPE, "");
    if (argc == 3 && std::strcmp(argv[1], "--check-all-users-item") == 0) return CheckAllUsersItem(argv[2]);
    bool dryRun = argc == 2 && std::strcmp(argv[1], "--dry-run") == 0;
    if (argc > 2 || (argc == 2 && !dryRun)) {
        std::fprintf(stderr, "%s: usage: loginwindow [--dry-run]\n", name.c_str());
        return 2;
    }
    int status = LaunchLoginItems(dryRun, name) ? 0 : 1;
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
        std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", name.c_str(), errno != 0 ? ": " : "",
                     errno != 0 ? std::strerror(errno) : "");
        return 1;
    }
    return status;
}
