#include "LaunchItem.h"

#include "ArgumentLimits.h"
#include "BundleExecutable.h"
#include "DesktopItem.h"
#include "ShellWord.h"
#include "ShownText.h"
#include "SpawnDetached.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

std::vector<std::string> ProgramNames(const std::string &program) {
    std::vector<std::string> names = {BaseName(program)};
    char *real = ::realpath(program.c_str(), nullptr);
    if (real != nullptr && BaseName(real) != names[0]) names.push_back(BaseName(real));
    std::free(real);
    return names;
}

namespace {

// A file the kernel cannot run itself. Left alone, GLib (as execvp does)
// would hand it to /bin/sh, and posix_spawn would fail only at the real
// run; the dry run must know beforehand, and nothing goes through a shell.
std::string ProgramFormProblem(const std::string &program) {
    int fd = ::open(program.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "";  // executable but not readable: the kernel decides
    char start[4] = {};
    ssize_t got = ::read(fd, start, sizeof start);
    ::close(fd);
    bool elf = got == 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0;
    bool script = got >= 2 && start[0] == '#' && start[1] == '!';
    if (elf || script) return "";
    return "cannot start " + ShownPath(program) + ": it is not a program this system can run (a script needs a #! line)";
}

// The bundle's folders down to its executable, each as its owners' rule
// wants; links on the way are checked where they lead.
std::string BundleTrustProblem(const std::string &bundle, const std::string &program, const ItemOwners &owners) {
    std::string problem;
    for (const std::string &folder : {bundle, bundle + "/Contents", bundle + "/Contents/MacOS"}) {
        if (!CheckItemPath(folder, owners, false, &problem)) return problem;
    }
    return CheckItemPath(program, owners, true, &problem) ? "" : problem;
}

// What the kernel would refuse of the words, said before the real run.
std::string SizeProblem(const LaunchPlan &plan) {
    std::string problem;
    return CheckArgumentSize(CommandWords(plan), &problem) ? "" : problem;
}

}  // namespace

std::string PlanLaunchItem(const std::string &path, const ItemOwners &owners, LaunchPlan *plan) {
    *plan = LaunchPlan();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "it does not exist" : std::strerror(errno);
    }
    std::string program;
    if (S_ISDIR(st.st_mode)) {
        std::string problem = BundleExecutable(path, &program);
        if (problem.empty()) problem = BundleTrustProblem(path, program, owners);
        if (!problem.empty()) return problem;
    } else if (!S_ISREG(st.st_mode)) {
        return "it is neither a file nor a folder";
    } else if (EndsWith(path, ".desktop")) {
        std::string problem = PlanDesktopItem(path, owners, plan);
        if (problem.empty()) problem = SizeProblem(*plan);
        // The program that runs first: the terminal, when there is one.
        if (problem.empty()) problem = ProgramFormProblem(CommandWords(*plan)[0]);
        if (!problem.empty()) *plan = LaunchPlan();
        return problem;
    } else {
        std::string problem = ExecutableProblem(path);
        if (!problem.empty() || !CheckItemPath(path, owners, true, &problem)) return problem;
        program = path;
    }
    std::string problem = ProgramFormProblem(program);
    if (!problem.empty()) return problem;
    plan->words = {program};
    problem = SizeProblem(*plan);
    if (!problem.empty()) {
        *plan = LaunchPlan();
        return problem;
    }
    plan->windowClasses = ProgramNames(program);
    return "";
}

std::vector<std::string> CommandWords(const LaunchPlan &plan) {
    if (plan.terminal.empty()) return plan.words;
    std::vector<std::string> words = {plan.terminal, plan.terminalOption};
    words.insert(words.end(), plan.words.begin(), plan.words.end());
    return words;
}

std::string StartLaunchPlan(const LaunchPlan &plan, pid_t *pid) {
    std::vector<std::string> words = CommandWords(plan);
    std::string problem = SpawnDetached(words, plan.folder, pid);
    struct stat st;
    if (!problem.empty() && !plan.folder.empty() &&
        (::stat(plan.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        // Gone since the plan looked at it.
        return "its Path folder " + ShownPath(plan.folder) + " is gone";
    }
    if (!problem.empty() && !words.empty()) return "cannot start " + ShownPath(words[0]) + ": " + problem;
    return problem;
}

std::string DescribeWords(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) line += ' ';
        line += ShellWord(word);
    }
    return line;
}
