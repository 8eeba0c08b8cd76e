/*
 * Finds the login window's program from this command's own location and uses it in two ways.
 * CheckAllUsersItem runs it as a child, reads its answer through a pipe and judges by its exit
 * status; RunLoginWindow replaces this process with it, so the code after execv runs only on
 * failure. Both pass arguments as an array, with no shell to quote for.
 */
#include "RunLoginWindow.h"

#include "PathText.h"
#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The login window's program, where it is installed relative to this
// command's own file.
[[nodiscard]] bool FindLoginWindowProgram(std::string *program, std::string *error) {
    char self[PATH_MAX];
    // readlink adds no closing NUL, so the length it returns sets the end of the text.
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
    // With the command in /usr/bin and a relative folder of ../lib/x, one round leaves /usr and
    // lib/x, giving /usr/lib/x/loginwindow. At the root the loop stops, and any "../" left stays
    // in the path.
    while (relative.starts_with("../") && folder != "/") {
        folder = ParentFolder(folder);
        relative.erase(0, 3);
    }
    *program = (folder == "/" ? "" : folder) + "/" + relative + "/loginwindow";
    return true;
}

}  // namespace

bool CheckAllUsersItem(const std::string &path, std::string *why) {
    std::string program;
    if (!FindLoginWindowProgram(&program, why)) return false;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *why = std::string("cannot ask the login window's program: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, so the child keeps only this copy, its standard output, on
    // which dup2 leaves that flag clear.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char name[] = "loginitems", option[] = "--check-all-users-item";
    std::string item = path;
    char *argv[] = {name, option, item.data(), nullptr};
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string said;
    char chunk[4096];
    ssize_t n;
    // End of file comes only once every write end is closed, which is why this process closes its
    // own first. Reading up to there before waitpid also keeps a child with much output from
    // blocking on a full pipe.
    while (spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(chunk, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0) {
        *why = "cannot run the login window's program " + ShownPath(program) + ": " + std::strerror(spawned);
        return false;
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (!said.empty() && said.back() == '\n') said.pop_back();
    *why = !said.empty() ? said : "the login window's program could not decide on it";
    return false;
}

ExitStatus RunLoginWindow(bool dryRun) {
    std::string program, error;
    if (!FindLoginWindowProgram(&program, &error)) {
        std::fprintf(stderr, "loginitems: cannot find the login window's program: %s\n", error.c_str());
        return kExitFailure;
    }
    // Named "loginitems", its lines read as this command's own.
    char name[] = "loginitems", option[] = "--dry-run";
    char *argv[] = {name, dryRun ? option : nullptr, nullptr};
    // execv throws away whatever stdio still buffers, so pending output is written out first.
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "loginitems: cannot run the login window's program %s: %s\n", ShownPath(program).c_str(),
                 std::strerror(errno));
    return kExitFailure;
}
