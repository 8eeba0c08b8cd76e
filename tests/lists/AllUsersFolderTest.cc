// Where the all-users list is kept: the first entry of XDG_CONFIG_DIRS that
// is root's and that no one else can change, as desktops put folders of the
// user's own first (Plasma's $HOME/.config/kdedefaults). Real folders with
// real owners; the test runs as root to give them to another user, and
// only names /etc/xdg, never touches it.
#include "ListScope.h"
#include "LoginItemsNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

struct FolderCase {
    const char *name;
    const char *dirs;  // XDG_CONFIG_DIRS ("{root}" expands; nullptr: unset)
    std::function<void(const std::string &root)> make;
    std::string folder;      // where the list must be ("{root}" expands)
    std::string passedOver;  // what the dry run names as passed over
};

void PrintTo(const FolderCase &c, std::ostream *out) { *out << c.name; }

void Mode(const std::string &path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }
void Owner(const std::string &path, uid_t uid) { ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path; }

std::string Expand(std::string text, const std::string &root) {
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

// A home as a desktop session finds it: the user's, with a folder of the
// user's in it.
void UserHome(const std::string &root) {
    fs::create_directories(root + "/home/.config/kdedefaults");
    for (const char *folder : {"/home", "/home/.config", "/home/.config/kdedefaults"}) Owner(root + folder, kNobody);
}

class AllUsersFolderTest : public ::testing::TestWithParam<FolderCase> {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
        char pattern[] = "/tmp/all-users-folder-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        Mode(root_, 0755);
        fs::create_directories(root_ + "/etc");
        const char *dirs = std::getenv("XDG_CONFIG_DIRS");
        if (dirs != nullptr) saved_ = dirs;
        hadDirs_ = dirs != nullptr;
    }
    void TearDown() override {
        if (hadDirs_) setenv("XDG_CONFIG_DIRS", saved_.c_str(), 1);
        else unsetenv("XDG_CONFIG_DIRS");
        if (!root_.empty()) fs::remove_all(root_);
    }

    std::string root_, saved_;
    bool hadDirs_ = false;
};

TEST_P(AllUsersFolderTest, IsTheFirstRootFolderOthersCannotChange) {
    const FolderCase &c = GetParam();
    c.make(root_);
    if (HasFatalFailure()) return;
    if (c.dirs != nullptr) setenv("XDG_CONFIG_DIRS", Expand(c.dirs, root_).c_str(), 1);
    else unsetenv("XDG_CONFIG_DIRS");
    std::string file = ListFilePath(true);
    std::string folder = Expand(c.folder, root_);
    EXPECT_EQ(file.substr(0, file.find("/preferences/ByHost/")), folder) << file;
    EXPECT_EQ(AllUsersFoldersPassedOver(), Expand(c.passedOver, root_));
    // Every reader and writer asks for the same file: the scope a list is
    // read and changed through, and the messages that name it.
    EXPECT_EQ(ScopeFor(true).file, file);
    // The user's own list is where it was.
    EXPECT_EQ(ListFilePath(false).find(folder + "/"), std::string::npos);
}

const auto kNothing = [](const std::string &) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, AllUsersFolderTest,
    ::testing::Values(
        // startplasma-x11's own value.
        FolderCase{"plasma", "{root}/home/.config/kdedefaults:/etc/xdg", UserHome, "/etc/xdg",
                   "{root}/home/.config/kdedefaults ({root}/home is owned by uid 65534, not root)"},
        FolderCase{"plasma_before_a_root_folder", "{root}/home/.config/kdedefaults:{root}/etc", UserHome,
                   "{root}/etc", "{root}/home/.config/kdedefaults ({root}/home is owned by uid 65534, not root)"},
        FolderCase{"only_folders_of_the_user", "{root}/home/.config/kdedefaults:{root}/home/.config", UserHome,
                   "/etc/xdg",
                   "{root}/home/.config/kdedefaults ({root}/home is owned by uid 65534, not root); "
                   "{root}/home/.config ({root}/home is owned by uid 65534, not root)"},
        FolderCase{"unset", nullptr, kNothing, "/etc/xdg", ""},
        FolderCase{"empty", "", kNothing, "/etc/xdg", ""},
        FolderCase{"root_folder_first", "{root}/etc:/etc/xdg", kNothing, "{root}/etc", ""},
        FolderCase{"root_folder_writable_by_its_group", "{root}/shared:{root}/etc",
                   [](const std::string &root) {
                       fs::create_directories(root + "/shared");
                       Mode(root + "/shared", 0775);
                   },
                   "{root}/etc", "{root}/shared ({root}/shared is writable by its group)"},
        FolderCase{"root_folder_under_one_others_write", "{root}/open/etc:{root}/etc",
                   [](const std::string &root) {
                       fs::create_directories(root + "/open/etc");
                       Mode(root + "/open", 0777);
                   },
                   "{root}/etc", "{root}/open/etc ({root}/open is writable by others)"},
        FolderCase{"root_folder_in_a_home", "{root}/home/.config/kdedefaults:{root}/etc",
                   [](const std::string &root) {
                       UserHome(root);
                       Owner(root + "/home/.config/kdedefaults", 0);
                   },
                   "{root}/etc", "{root}/home/.config/kdedefaults ({root}/home is owned by uid 65534, not root)"},
        FolderCase{"link_of_the_user", "{root}/link:{root}/etc",
                   [](const std::string &root) {
                       fs::create_symlink("etc", root + "/link");
                       Owner(root + "/link", kNobody);
                   },
                   "{root}/etc", "{root}/link ({root}/link is owned by uid 65534, not root)"},
        FolderCase{"sticky_root_folder", "{root}/tmp:{root}/etc",
                   [](const std::string &root) {
                       fs::create_directories(root + "/tmp");
                       Mode(root + "/tmp", 01777);
                   },
                   "{root}/tmp", ""},
        // Only root can make it: the list goes there once root adds to it.
        FolderCase{"not_made_yet_in_a_root_folder", "{root}/later:{root}/etc", kNothing, "{root}/later", ""},
        FolderCase{"relative_entries_skipped", "relative::./x:{root}/etc", kNothing, "{root}/etc", ""}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

}  // namespace
