// Hostile files at the edge of the limits, each read and written in a
// child of its own: none may take the process's memory past a bound set by
// the limits (64 MiB of file, 4 million values, 512 levels), whatever the
// file claims to hold.
#include "ListStates.h"
#include "LoginItems.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// A binary plist of n arrays, each holding the next one twice: 2^n values
// once the references are expanded.
std::string ReferenceBomb(int n) {
    std::string body = "bplist00";
    std::string offsets;
    for (int i = 0; i < n; i++) {
        offsets += static_cast<char>(body.size());
        if (i + 1 < n) body += std::string{'\xA2', static_cast<char>(i + 1), static_cast<char>(i + 1)};
        else body += '\xA0';
    }
    const size_t table = body.size();
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<char>(n);
    trailer[31] = static_cast<char>(table);
    return body + offsets + trailer;
}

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
        printf("  %-28s %6zu KiB of file, %4ld MiB at the peak\n", c.name, size / 1024, peak - idle);
    }
}

}  // namespace
