// Hostile files at the edge of the limits, each read and written in a
// child of its own: none may take the process's memory past a bound set by
// the limits (64 MiB of file, 4 million values, 512 levels), whatever the
// file claims to hold.
#include "HostilePlists.h"
#include "ListStates.h"
#include "LoginItems.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long kBoundMiB = 1024;

// AddressSanitizer pads and keeps freed memory, so its figures say nothing
// about the service's; there the files must still not crash or hang. Its
// realloc always copies, which makes libplist's growth of a huge string or
// of a list of millions quadratic: those cases are left to the other builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
#else
constexpr bool kMeasured = true;
#endif

std::string Repeated(const std::string &piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; i++) out += piece;
    return out;
}

class BoundedMemoryTest : public ListStateTest {
protected:
    // How far, in MiB, a child that reads the file at the domain path and
    // tries to change it grows past a child that does nothing; -1 when the
    // child did not finish.
    long GrowthOfAChild(bool probe) {
        ResetService();
        pid_t pid = fork();
        if (pid == 0) {
            if (probe) {
                LoginItemsCount(kCFPreferencesCurrentUser);
                LoginItemsAppend(kCFPreferencesCurrentUser, "/opt/New.app", 0);
            }
            _exit(0);
        }
        int status = 0;
        struct rusage usage {};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
        return usage.ru_maxrss / 1024;
    }
};

TEST_F(BoundedMemoryTest, FilesAtTheEdgeOfTheLimitsStayWithinBoundedMemory) {
    const struct {
        const char *name;
        std::string (*make)();
        bool slowUnderAsan = false;
    } cases[] = {
        {"200000LevelsDeep",
         [] { return DomainDocument(Repeated("<array>", 200000) + Repeated("</array>", 200000)); }},
        {"ReferenceBombOf2To40Values", [] { return ReferenceBomb(41); }},
        {"4100000Values", [] { return DomainDocument("<array>" + Repeated("<true/>", 4'100'000) + "</array>"); }},
        {"3900000Values", [] { return DomainDocument("<array>" + Repeated("<true/>", 3'900'000) + "</array>"); },
         true},
        {"A60MiBPath", [] { return ListDocument(Entry(std::string(60u << 20, 'x'), false)); }, true},
        {"A60MiBPathInBinary", [] { return ToBinary(ListDocument(Entry(std::string(60u << 20, 'x'), false))); }, true},
        {"JustPast64MiB", [] { return ListDocument(Entry(std::string((64u << 20) + 1, 'x'), false)); }},
        {"ThousandTimesThousandCopiesOf4KiB", [] { return SharedTextBomb(1000, 1000, 4096); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.slowUnderAsan && !kMeasured) continue;
        size_t size;
        {
            std::string bytes = c.make();
            size = bytes.size();
            WriteFileBytes(UserListPath(), bytes);
        }
        long idle = GrowthOfAChild(false);
        long peak = GrowthOfAChild(true);
        ASSERT_GE(peak, 0) << "the child crashed";
        EXPECT_TRUE(!kMeasured || peak - idle < kBoundMiB) << peak - idle << " MiB";
        printf("  %-34s %6zu KiB of file, %4ld MiB at the peak\n", c.name, size / 1024, peak - idle);
    }
}

// The command's peak resident size in MiB, its exit status and what it
// said on standard error; peak -1 when it did not exit. Its address space
// is capped, so that a build that expands the file fails at once rather
// than taking the machine's memory.
struct CommandRun {
    long peakMiB;
    int status;
    std::string err;
};
CommandRun RunCommand(const std::vector<std::string> &args, const std::string &errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        if (kMeasured) {
            struct rlimit cap = {1ul << 30, 1ul << 30};
            setrlimit(RLIMIT_AS, &cap);
        }
        int null = open("/dev/null", O_WRONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || err < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        std::vector<char *> argv{const_cast<char *>(LOGINITEMS_BINARY)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(LOGINITEMS_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return {-1, -1, ""};
    return {usage.ru_maxrss / 1024, WEXITSTATUS(status), ReadFileBytes(errFile)};
}

// 6 KiB on disk, 4 GiB of text once expanded: every command refuses it as
// unreadable, says so, and stays small.
TEST_F(BoundedMemoryTest, EveryCommandRefusesATextBombInBoundedMemory) {
    constexpr long kCommandBoundMiB = 100;
    WriteFileBytes(UserListPath(), SharedTextBomb(1000, 1000, 4096));
    const std::string original = ReadFileBytes(UserListPath());
    const std::string errFile = root_ + "/stderr";
    CommandRun idle = RunCommand({"--version"}, errFile);
    ASSERT_EQ(idle.status, 0);
    const std::string message =
        "loginitems: cannot read your login-item list (" + UserListPath() +
        "): it is past the limit of 64 MiB of text once expanded\n";
    const std::vector<std::vector<std::string>> commands = {
        {"list", "--json"}, {"list"}, {"count"}, {"show", "0"},
        {"add", "/opt/New.app"}, {"remove", "0"}, {"remove-path", "/opt/New.app"},
    };
    for (const auto &args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        CommandRun run = RunCommand(args, errFile);
        ASSERT_GE(run.peakMiB, 0) << "the command crashed";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_TRUE(!kMeasured || run.peakMiB - idle.peakMiB < kCommandBoundMiB) << run.peakMiB - idle.peakMiB << " MiB";
        printf("  %-34s %4ld MiB at the peak\n", (args[0] + (args.size() > 1 ? " " + args[1] : "")).c_str(),
               run.peakMiB - idle.peakMiB);
    }
    EXPECT_EQ(ReadFileBytes(UserListPath()), original);
}

}  // namespace
