#include "RunLoginWindow.h"

#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string LoginWindowProgram() {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.find_last_of('/'));
    // LOGINWINDOW_FROM_BINDIR: the program's folder relative to the
    // command's, the same in the build tree as where both are installed.
    // The folder is a real path, so "../" may simply take a piece off.
    std::string relative = LOGINWINDOW_FROM_BINDIR;
    while (relative.rfind("../", 0) == 0 && folder.find('/') != std::string::npos) {
        folder.erase(folder.find_last_of('/'));
        relative.erase(0, 3);
    }
    return folder + "/" + relative + "/loginwindow";
}

}  // namespace

ExitStatus RunLoginWindow(bool dryRun) {
    std::string program = LoginWindowProgram();
    if (program.empty()) {
        std::fprintf(stderr, "loginitems: cannot find the login window's program: /proc/self/exe: %s\n",
                     std::strerror(errno));
        return kExitFailure;
    }
    // Named "loginitems", its lines read as this command's own.
    char name[] = "loginitems", option[] = "--dry-run";
    char *argv[] = {name, dryRun ? option : nullptr, nullptr};
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "loginitems: cannot run the login window's program %s: %s\n", ShownPath(program).c_str(),
                 std::strerror(errno));
    return kExitFailure;
}
