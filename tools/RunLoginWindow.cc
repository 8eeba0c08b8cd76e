#include "RunLoginWindow.h"

#include "PathText.h"
#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The login window's program, where it is installed relative to this
// command's own file.
[[nodiscard]] bool FindLoginWindowProgram(std::string *program, std::string *error) {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        *error = std::string("/proc/self/exe: ") + std::strerror(errno);
        return false;
    }
    std::string folder = ParentFolder(std::string_view(self, static_cast<size_t>(length)));
    // LOGINWINDOW_FROM_BINDIR: the program's folder relative to the
    // command's, the same in the build tree as where both are installed.
    // The folder is a real path, so "../" may simply take a piece off.
    std::string relative = LOGINWINDOW_FROM_BINDIR;
    while (relative.starts_with("../") && folder != "/") {
        folder = ParentFolder(folder);
        relative.erase(0, 3);
    }
    *program = (folder == "/" ? "" : folder) + "/" + relative + "/loginwindow";
    return true;
}

}  // namespace

ExitStatus RunLoginWindow(bool dryRun) {
    std::string program, error;
    if (!FindLoginWindowProgram(&program, &error)) {
        std::fprintf(stderr, "loginitems: cannot find the login window's program: %s\n", error.c_str());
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
