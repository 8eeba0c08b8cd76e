#include "LaunchItem.h"

#include "ArgumentLimits.h"
#include "BundleExecutable.h"
#include "DesktopItem.h"
#include "ShownText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file the kernel cannot run itself. Left alone, GLib (as execvp does)
// would hand it to /bin/sh, and posix_spawn would fail only at the real
// run; the dry run must know beforehand, and nothing goes through a shell.
[[nodiscard]] bool CheckProgramForm(const std::string &program, std::string *error) {
    int fd = ::open(program.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return true;  // executable but not readable: the kernel decides
    char start[4] = {};
    ssize_t got = ::read(fd, start, sizeof start);
    ::close(fd);
    bool elf = got == 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0;
    bool script = got >= 2 && start[0] == '#' && start[1] == '!';
    if (elf || script) return true;
    *error = "cannot start " + ShownPath(program) +
             ": it is not a program this system can run (a script needs a #! line)";
    return false;
}

// The bundle's folders down to its executable, each as its owners' rule
// wants; links on the way are checked where they lead.
[[nodiscard]] bool CheckBundleTrusted(const std::string &bundle, const std::string &program,
                                      const ItemOwners &owners, std::string *error) {
    for (const std::string &folder : {bundle, bundle + "/Contents", bundle + "/Contents/MacOS"}) {
        if (!CheckItemPath(folder, owners, false, error)) return false;
    }
    return CheckItemPath(program, owners, true, error);
}

// The program a folder (a bundle) or a file that is no desktop entry runs,
// checked against owners' rule.
[[nodiscard]] bool PlanProgram(const std::string &path, const struct stat &st, const ItemOwners &owners,
                               std::string *program, std::string *error) {
    if (S_ISDIR(st.st_mode)) {
        return FindBundleExecutable(path, program, error) && CheckBundleTrusted(path, *program, owners, error);
    }
    if (!CheckExecutable(path, error) || !CheckItemPath(path, owners, true, error)) return false;
    *program = path;
    return true;
}

}  // namespace

bool PlanLaunchItem(const std::string &path, const ItemOwners &owners, LaunchPlan *plan, std::string *error) {
    *plan = LaunchPlan();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *error = errno == ENOENT ? "it does not exist" : std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        *error = "it is neither a file nor a folder";
        return false;
    }
    bool planned;
    if (S_ISREG(st.st_mode) && path.ends_with(".desktop")) {
        // The program that runs first: the terminal, when there is one.
        planned = PlanDesktopItem(path, owners, plan, error) && CheckArgumentSize(CommandWords(*plan), error) &&
                  CheckProgramForm(CommandWords(*plan)[0], error);
    } else {
        std::string program;
        planned = PlanProgram(path, st, owners, &program, error) && CheckProgramForm(program, error);
        if (planned) {
            plan->words = {program};
            planned = CheckArgumentSize(CommandWords(*plan), error);
        }
        if (planned) plan->windowClasses = ProgramNames(program);
    }
    if (!planned) *plan = LaunchPlan();
    return planned;
}
