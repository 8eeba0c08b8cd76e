// Why an added item cannot start, with the file's type looked up afresh or
// taken from the look the normal form already had at it.
#include "StartWarning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An item to create and the warning expected for it, where an empty why means it can start. mode
// carries the file type as well as the permissions, and the type decides whether a file or a
// folder is made.
struct WarningCase {
    const char *name;
    const char *file;        // created below the test folder ("" for none)
    mode_t mode;             // of the file created
    bool removedAfterSeen;   // gone between the look and the warning
    const char *why;
};
void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name; }

class StartWarningTest : public ::testing::TestWithParam<WarningCase> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/start-warning-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

// Asks the same question three ways, with the type seen, with the folder held as well, and with
// nothing known, and wants one answer from all of them.
TEST_P(StartWarningTest, SaysWhyAsThingsStand) {
    const WarningCase &c = GetParam();
    std::string path = root_ + "/" + c.file;
    if (S_ISDIR(c.mode)) {
        fs::create_directory(path);
    } else {
        std::ofstream(path) << "#!/bin/sh\n";
    }
    // The mask removes the type bits, so S_IFREG | 0644 becomes 0644. Setting the mode explicitly
    // keeps the umask out of the result.
    ASSERT_EQ(chmod(path.c_str(), c.mode & 07777), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    int folder = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Comes after stat, so the recorded mode still describes an executable file that is gone. The
    // expected "it does not exist" shows that a type seen earlier does not prove the file is still
    // there.
    if (c.removedAfterSeen) fs::remove(path);
    // The -1 means no folder is held; the descriptor is filled in for the second check.
    SeenFile seen{true, st.st_mode, -1};
    EXPECT_EQ(DescribeStartProblem(path, path, &seen), c.why) << "with the type seen";
    seen.folder = folder;
    EXPECT_EQ(DescribeStartProblem(path, path, &seen), c.why) << "with the type seen and the folder held";
    EXPECT_EQ(DescribeStartProblem(path, path), c.why) << "looked up";
    // The test opened this descriptor and closes it; seen only carries its number.
    close(folder);
}

// The notes file and the desktop entry have the same mode, 0644, yet only the first gets a
// warning, so a desktop entry needs no execute permission. The plain folder has execute bits and
// still gets one, because a folder is judged by its Info.plist.
INSTANTIATE_TEST_SUITE_P(
    Items, StartWarningTest,
    ::testing::Values(WarningCase{"executable", "tool", S_IFREG | 0755, false, ""},
                      WarningCase{"not_executable", "notes", S_IFREG | 0644, false, "it is not executable"},
                      WarningCase{"desktop_entry", "a.desktop", S_IFREG | 0644, false, ""},
                      WarningCase{"gone_since", "tool", S_IFREG | 0755, true, "it does not exist"},
                      WarningCase{"folder", "plain", S_IFDIR | 0755, false,
                                  "it is a folder without Contents/Info.plist"}),
    [](const ::testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

}  // namespace
