// The login window's run in process, dry and real, over every kind of item
// and entry: it releases whatever it obtained from a Create or Copy call.
// Each run is a forked child, as the run changes the environment and
// starts processes; the child reports its live objects by its exit status.
#include "Launch.h"
#include "PrefsFixture.h"

#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LaunchReleaseTest : public PrefsTest, public testing::WithParamInterface<bool> {};

TEST_P(LaunchReleaseTest, ReleasesEverythingOnEveryKindOfItem) {
    const bool dryRun = GetParam();
    const std::string items = root_ + "/items";
    WriteFileBytes(items + "/Tool.app/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleExecutable</key><string>Tool</string></dict></plist>\n");
    WriteFileBytes(items + "/Tool.app/Contents/MacOS/Tool", "#!/bin/sh\nexit 0\n");
    chmod((items + "/Tool.app/Contents/MacOS/Tool").c_str(), 0755);
    WriteFileBytes(items + "/NoInfo.app/Contents/MacOS/x", "");
    WriteFileBytes(items + "/true.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true %U\n");
    WriteFileBytes(items + "/hidden.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n");
    WriteFileBytes(UserListPath(),
                   DomainDocument("<array>" + Entry(items + "/Tool.app", false) + Entry(items + "/Tool.app/", true) +
                                  Entry(items + "/NoInfo.app", false) + Entry(items + "/true.desktop", true) +
                                  Entry(items + "/hidden.desktop", false) + Entry(items + "/gone", false) +
                                  "<string>not an entry</string><dict><key>Path</key><integer>1</integer></dict>"
                                  "</array>"));
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        unsetenv("DISPLAY");  // Hide says why it cannot, and starts no watcher
        long before = _CFGetLiveObjectCount();
        int status = LaunchLoginItems(dryRun, "launch_release_test") ? 0 : 1;
        _CFPreferencesResetForTesting();
        _exit(_CFGetLiveObjectCount() != before ? 3 : status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: items were skipped; 3 would say objects stayed alive.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, LaunchReleaseTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "DryRun" : "RealRun");
                         });

}  // namespace
