// Starting a planned item for real: the child enters the folder itself.
#include "LaunchItem.h"
#include "StartPlan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The files here are the test's own: its own list's rule passes them.
const ItemOwners kOwnList = OwnersFor(false);

class LaunchItemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/start-plan-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::string &relative, const std::string &text) {
        std::string file = root_ + "/" + relative;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    std::string root_;
};

// The entry's folder is entered by the child itself, as it starts: a folder
// removed after the plan looked at it starts nothing, and says so.
TEST_F(LaunchItemTest, AFolderGoneSinceThePlanStartsNothing) {
    std::string folder = root_ + "/work";
    fs::create_directories(folder);
    std::string marker = root_ + "/started";
    std::string entry = Write("gone.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c 'touch " + marker +
                                                  "'\nPath=" + folder + "\n");
    LaunchPlan plan;
    std::string error;
    ASSERT_TRUE(PlanLaunchItem(entry, kOwnList, &plan, &error)) << error;
    EXPECT_EQ(plan.folder, folder);
    fs::remove(folder);
    pid_t pid = 0;
    EXPECT_FALSE(StartLaunchPlan(plan, &pid, &error));
    EXPECT_EQ(error, "its Path folder " + folder + " is gone");
    usleep(200 * 1000);
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
