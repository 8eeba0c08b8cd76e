// The planner's reasons as message ids: real items that start nothing, put
// through the planner, each give the id (and the program it names) the
// window's sentence is chosen by. A planner phrase that is reworded
// without its id fails here instead of showing as "It cannot start".
#include "LaunchItem.h"
#include "PlanReason.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PlanReasonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/plan-reason-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::string &relative, const std::string &text, mode_t mode = 0644) {
        std::string file = root_ + "/" + relative;
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        chmod(file.c_str(), mode);
        return file;
    }

    std::string root_;
};

std::string Entry(const std::string &keys) { return "[Desktop Entry]\nType=Application\nName=Item\n" + keys; }

TEST_F(PlanReasonTest, EachKindOfSkippedItemHasItsId) {
    const struct {
        const char *name;
        std::string path;
        PlanReason reason;
        const char *subject;
    } cases[] = {
        {"missing", root_ + "/gone", PlanReason::kMissing, ""},
        {"program not installed", Write("sync.desktop", Entry("Exec=syncthing-not-here -no-browser\n")),
         PlanReason::kNotInstalled, "syncthing-not-here"},
        {"TryExec not installed", Write("try.desktop", Entry("TryExec=tryexec-not-here\nExec=true\n")),
         PlanReason::kNotInstalled, "tryexec-not-here"},
        {"full path not a program", Write("full.desktop", Entry("Exec=/nowhere/tool\n")), PlanReason::kNotInstalled,
         "/nowhere/tool"},
        {"hidden", Write("hidden.desktop", Entry("Exec=true\nHidden=true\n")), PlanReason::kTurnedOff, ""},
        {"other desktop", Write("kde.desktop", Entry("Exec=true\nOnlyShowIn=KDE;\n")), PlanReason::kNotForDesktop,
         ""},
        {"no Exec", Write("noexec.desktop", Entry("")), PlanReason::kBadDesktopEntry, ""},
        {"not an application", Write("link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n"),
         PlanReason::kBadDesktopEntry, ""},
        {"not executable", Write("notes.txt", "text"), PlanReason::kNotAProgram, ""},
        {"no #! line", Write("script", "exit 0\n", 0755), PlanReason::kNotAProgram, ""},
        {"bundle without Info.plist", (fs::create_directories(root_ + "/Empty.app/Contents"), root_ + "/Empty.app"),
         PlanReason::kBadBundle, ""},
        {"Path folder missing", Write("path.desktop", Entry("Exec=true\nPath=" + root_ + "/nowhere\n")),
         PlanReason::kFolderMissing, ""},
        {"writable by others", Write("shared", "#!/bin/sh\n", 0777), PlanReason::kNotTrusted, ""},
    };
    for (const auto &c : cases) {
        LaunchPlan plan;
        std::string problem, subject;
        ASSERT_FALSE(PlanLaunchItem(c.path, OwnersFor(false), &plan, &problem)) << c.name;
        EXPECT_EQ(ClassifyPlanProblem(problem, &subject), c.reason) << c.name << ": " << problem;
        EXPECT_EQ(subject, c.subject) << c.name << ": " << problem;
    }
}

TEST_F(PlanReasonTest, WordsOfNoKnownKindAreOther) {
    std::string subject = "left over";
    EXPECT_EQ(ClassifyPlanProblem("something new happened", &subject), PlanReason::kOther);
    EXPECT_EQ(subject, "");
}

}  // namespace
