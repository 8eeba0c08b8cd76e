// Which login-item lists the launcher and the all-users edits believe, over
// real folders with real owners. The test runs as root (as CI does) to give
// files to another user; the checks about "your own" list also run in a
// child as that user.
#include "TrustedList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs CheckListFileTrusted over a real folder tree and compares its answer with the expected
// reason. SetUp builds a tree whose two list files are root's and writable by root alone, a case's
// change function then alters it, and Check asks for the verdict, either in this process or in a
// forked child that has given up root. The change has to come before the check, because giving
// files away needs the rights the child drops. Two tables at the end feed the one test body, first
// for the all-users list, then for the current user's.
constexpr uid_t kNobody = 65534;
// A third identity, neither root nor the user the child runs as, so a file of this uid belongs to
// nobody the current user's check accepts.
constexpr uid_t kOtherUser = 1000;

struct Layout {
    std::string root, all, user;  // the test folder and the two list files
};

struct TrustCase {
    const char *name;
    bool allUsers;
    bool asNobody;  // checked by a process running as kNobody
    // Runs in the root process once SetUp has built the tree and before any fork, so it may change
    // owners even when asNobody is set.
    std::function<void(const Layout &)> change;
    std::string problem;  // "" for trusted, else a part of the reason ("{root}" expands)
};

// GoogleTest finds this by argument lookup and shows the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const TrustCase &c, std::ostream *out) { *out << c.name; }

// A failed ASSERT here leaves this helper but not its caller, which is why the test body asks
// HasFatalFailure afterwards. chmod follows a symbolic link, so the mode lands on the target.
void Mode(const std::string &path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }
// lchown acts on a link itself, not on its target; the case of a link owned by another user
// depends on that. The group gets the same number as the user.
void Owner(const std::string &path, uid_t uid) { ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path; }
std::string Folder(const std::string &path) { return fs::path(path).parent_path(); }

class TrustedListTest : public ::testing::TestWithParam<TrustCase> {
  protected:
    void SetUp() override {
        // The skip returns while layout_.root is still empty, and TearDown runs all the same,
        // hence its test for an empty root.
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
        char pattern[] = "/tmp/trusted-list-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        layout_.root = pattern;
        // mkdtemp creates the folder with mode 0700, which would stop the kNobody child before it
        // reached either list.
        Mode(layout_.root, 0755);  // the other user passes through
        layout_.all = layout_.root + "/etc/preferences/ByHost/loginwindow.host.plist";
        layout_.user = layout_.root + "/home/preferences/loginwindow.plist";
        for (const std::string &file : {layout_.all, layout_.user}) {
            fs::create_directories(Folder(file));
            // The temporary stream closes at the end of this statement, so the text is on file
            // before the mode is set.
            std::ofstream(file) << "<plist version=\"1.0\"><dict/></plist>\n";
            // An explicit chmod gives exactly these bits whatever the umask of the test run.
            Mode(file, 0644);
        }
    }
    void TearDown() override {
        if (!layout_.root.empty()) fs::remove_all(layout_.root);
    }

    // The check's answer, from a child running as kNobody when asked.
    std::string Check(const TrustCase &c) {
        std::string file = c.allUsers ? layout_.all : layout_.user;
        // "" when the list may be trusted, else why not.
        auto problem = [&] {
            // Being a lambda, the check can run in this process or in the child after its identity
            // has changed, with the same arguments.
            std::string error;
            return CheckListFileTrusted(file, c.allUsers, &error) ? "" : error;
        };
        if (!c.asNobody) return problem();
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. A failed step sends back a text that fits no case's expectation, so the
            // case fails instead of being checked as root.
            std::string answer = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0
                                     ? problem()
                                     : "could not become the other user";
            if (write(fds[1], answer.data(), answer.size()) < 0) _exit(2);
            // _exit skips the exit handlers and stdio buffers copied from the parent, so the child
            // prints no test output of its own.
            _exit(0);
        }
        // While the parent holds a write end open, read never reports the end of the data and the
        // loop below would not finish.
        close(fds[1]);
        std::string answer;
        char chunk[512];
        ssize_t got;
        while ((got = read(fds[0], chunk, sizeof chunk)) > 0) answer.append(chunk, got);
        close(fds[0]);
        int status = 0;
        // Reaping comes after the pipe is drained, so a child with a long answer cannot block on a
        // full pipe while the parent waits for it.
        waitpid(pid, &status, 0);
        return answer;
    }

    Layout layout_;
};

TEST_P(TrustedListTest, TrustsOnlyWhatOthersCannotChange) {
    const TrustCase &c = GetParam();
    c.change(layout_);
    // A change that failed halfway would leave a tree the case does not describe, so no verdict is
    // asked for.
    if (HasFatalFailure()) return;
    std::string problem = c.problem;
    // Puts the real folder in place of each marker; 6 is the length of "{root}". The loop ends
    // because the mkdtemp path holds no marker itself.
    for (size_t at; (at = problem.find("{root}")) != std::string::npos;) problem.replace(at, 6, layout_.root);
    std::string answer = Check(c);
    // Trusted cases need an exact comparison: searching any answer for an empty string succeeds at
    // position 0, so find would accept every refusal.
    if (problem.empty()) {
        EXPECT_EQ(answer, "");
    } else {
        EXPECT_NE(answer.find(problem), std::string::npos) << "gave: " << answer;
    }
}

const auto kAsIs = [](const Layout &) {};

INSTANTIATE_TEST_SUITE_P(
    AllUsers, TrustedListTest,
    ::testing::Values(
        TrustCase{"root_owned_chain", true, false, kAsIs, ""},
        TrustCase{"missing_file", true, false, [](const Layout &l) { fs::remove(l.all); }, ""},
        TrustCase{"missing_folders", true, false,
                  [](const Layout &l) { fs::remove_all(l.root + "/etc/preferences"); }, ""},
        TrustCase{"file_writable_by_others", true, false, [](const Layout &l) { Mode(l.all, 0666); },
                  "/ByHost/loginwindow.host.plist is writable by others"},
        TrustCase{"file_writable_by_group", true, false, [](const Layout &l) { Mode(l.all, 0664); },
                  "loginwindow.host.plist is writable by its group"},
        TrustCase{"file_of_another_user", true, false, [](const Layout &l) { Owner(l.all, kNobody); },
                  "loginwindow.host.plist is owned by uid 65534, not root"},
        // Even one the running user owns: it is every user's list.
        TrustCase{"file_of_the_user_running_it", true, true, [](const Layout &l) { Owner(l.all, kNobody); },
                  "is owned by uid 65534, not root"},
        TrustCase{"folder_writable_by_others", true, false,
                  [](const Layout &l) { Mode(l.root + "/etc/preferences/ByHost", 0777); },
                  "{root}/etc/preferences/ByHost is writable by others"},
        TrustCase{"folder_far_above_writable", true, false, [](const Layout &l) { Mode(l.root, 0777); },
                  "{root} is writable by others"},
        TrustCase{"sticky_root_folder", true, false, [](const Layout &l) { Mode(l.root + "/etc", 01777); }, ""},
        TrustCase{"sticky_folder_of_another_user", true, false,
                  [](const Layout &l) {
                      // The case before shows that the sticky bit excuses the open write bits, so
                      // here the owner alone brings the refusal. A sticky folder's owner may still
                      // rename and remove what others keep in it.
                      Mode(l.root + "/etc", 01777);
                      Owner(l.root + "/etc", kNobody);
                  },
                  "{root}/etc is owned by uid 65534, not root"},
        // Others may write in /tmp-like folders: what they put there is theirs.
        TrustCase{"planted_in_a_sticky_folder", true, false,
                  [](const Layout &l) {
                      Mode(l.root + "/etc", 01777);
                      // With the list gone and the sticky folder itself accepted, the owner of the
                      // preferences folder is the one thing left to refuse.
                      fs::remove(l.all);
                      Owner(l.root + "/etc/preferences", kNobody);
                  },
                  "{root}/etc/preferences is owned by uid 65534, not root"},
        TrustCase{"linked_to_a_trusted_folder", true, false,
                  [](const Layout &l) {
                      fs::rename(l.root + "/etc", l.root + "/real-etc");
                      // A relative target is resolved from the folder that holds the link, so this
                      // leads to real-etc beside it.
                      fs::create_symlink("real-etc", l.root + "/etc");
                  },
                  ""},
        TrustCase{"linked_to_a_folder_others_write", true, false,
                  [](const Layout &l) {
                      fs::rename(l.root + "/etc", l.root + "/real-etc");
                      fs::create_symlink("real-etc", l.root + "/etc");
                      // The expected text starts at /preferences, so it matches whether the answer
                      // spells the folder through the link or through its target.
                      Mode(l.root + "/real-etc/preferences", 0777);
                  },
                  "/preferences is writable by others"},
        // The folders above the link's target are never on the named path.
        TrustCase{"linked_into_a_folder_others_write", true, false,
                  [](const Layout &l) {
                      fs::create_directories(l.root + "/open");
                      Mode(l.root + "/open", 0777);
                      // real-etc keeps its owner and mode; what makes it replaceable is the open
                      // folder it now lies in.
                      fs::rename(l.root + "/etc", l.root + "/open/real-etc");
                      fs::create_symlink("open/real-etc", l.root + "/etc");
                  },
                  "{root}/open is writable by others"},
        TrustCase{"link_of_another_user", true, false,
                  [](const Layout &l) {
                      fs::rename(l.root + "/etc", l.root + "/real-etc");
                      fs::create_symlink("real-etc", l.root + "/etc");
                      // Only the link changes hands, and real-etc stays root's, so a check that
                      // looked at the target alone would accept this.
                      Owner(l.root + "/etc", kNobody);
                  },
                  "{root}/etc is owned by uid 65534, not root"}),
    [](const ::testing::TestParamInfo<TrustCase> &info) { return std::string(info.param.name); });

// For this list the running user counts as an owner beside root. Cases run as root therefore
// expect "not root", and the third-user case, run as kNobody, expects "not you (uid 65534) or
// root".
INSTANTIATE_TEST_SUITE_P(
    CurrentUser, TrustedListTest,
    ::testing::Values(
        TrustCase{"root_owned", false, false, kAsIs, ""},
        TrustCase{"missing_folder", false, false,
                  [](const Layout &l) { fs::remove_all(l.root + "/home/preferences"); }, ""},
        TrustCase{"file_of_another_user", false, false, [](const Layout &l) { Owner(l.user, kNobody); },
                  "loginwindow.plist is owned by uid 65534, not root"},
        TrustCase{"file_writable_by_others", false, false, [](const Layout &l) { Mode(l.user, 0646); },
                  "loginwindow.plist is writable by others"},
        TrustCase{"folder_writable_by_group", false, false,
                  [](const Layout &l) { Mode(l.root + "/home/preferences", 0775); },
                  "{root}/home/preferences is writable by its group"},
        // Whoever may write in a folder above may put another folder in the
        // list's folder's place.
        TrustCase{"home_above_writable", false, false, [](const Layout &l) { Mode(l.root + "/home", 0777); },
                  "{root}/home is writable by others"},
        TrustCase{"sticky_root_folder_above", false, true, [](const Layout &l) { Mode(l.root + "/home", 01777); },
                  ""},
        TrustCase{"folder_linked_to_one_others_write", false, false,
                  [](const Layout &l) {
                      fs::rename(l.root + "/home/preferences", l.root + "/shared");
                      // From the home folder "../shared" leads to shared directly under the root,
                      // and the expected reason names that resolved folder, not the link.
                      fs::create_symlink("../shared", l.root + "/home/preferences");
                      Mode(l.root + "/shared", 0777);
                  },
                  "{root}/shared is writable by others"},
        TrustCase{"own_file_and_folder", false, true,
                  [](const Layout &l) {
                      Owner(l.root + "/home/preferences", kNobody);
                      Owner(l.user, kNobody);
                      // The folders above stay root's, so the chain mixes two accepted owners. The
                      // same ownership of the all-users file is refused in the other table.
                      Mode(l.user, 0600);
                  },
                  ""},
        TrustCase{"roots_file_in_own_folder", false, true,
                  [](const Layout &l) { Owner(l.root + "/home/preferences", kNobody); }, ""},
        TrustCase{"file_of_a_third_user", false, true,
                  [](const Layout &l) {
                      // The folder goes to the running user first, which leaves the file's uid
                      // 1000 as the sole ground for refusal.
                      Owner(l.root + "/home/preferences", kNobody);
                      Owner(l.user, kOtherUser);
                  },
                  "loginwindow.plist is owned by uid 1000, not you (uid 65534) or root"}),
    [](const ::testing::TestParamInfo<TrustCase> &info) { return std::string(info.param.name); });

}  // namespace
