// File modes and ownership, as seen by an unprivileged user: a list the user
// may not write is left alone and the change reports failure; new files and
// folders get their modes whatever the umask; an existing file keeps its
// mode; a symbolic link at the domain path or the lock path is never
// followed. The test process runs as root (as CI does): it prepares the
// files, and a forked child drops to the unprivileged user for each check.
// Root changing a user's list (sudo keeps XDG_CONFIG_HOME) leaves every file
// and folder the user's, and no user can stall root's changes through the
// lock file.
#include "FaultyFileOps.h"
#include "LoginItems.h"
#include "PrefsFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// Collects what went wrong in a child, where gtest's own checks would be lost.
class Findings {
public:
    void Check(bool ok, const std::string &what) {
        if (!ok) text_ += what + "\n";
    }
    const std::string &Text() const { return text_; }

private:
    std::string text_;
};

class PermissionsTest : public PrefsTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to prepare files owned by another user";
        PrefsTest::SetUp();
        // The unprivileged user may pass through the test folder and owns its
        // own configuration folder; the all-users folder stays root's.
        chmod(root_.c_str(), 0755);
        fs::create_directories(home_);
        Chown(home_);
        fs::create_directories(system_);
    }

    static void Chown(const std::string &path) {
        ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
        if (!fs::is_directory(fs::symlink_status(path))) return;
        for (const auto &entry : fs::recursive_directory_iterator(path)) {
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
        }
    }

    // Runs body in a child as the unprivileged user with the given umask and
    // reports its findings as test failures.
    void AsNobody(mode_t mask, const std::function<void(Findings &)> &body) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            Findings findings;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() != kNobody) {
                findings.Check(false, "could not become the unprivileged user");
            } else {
                umask(mask);
                _CFPreferencesResetForTesting();
                body(findings);
            }
            const std::string &text = findings.Text();
            if (write(pipeFds[1], text.data(), text.size()) < 0) _exit(2);
            _exit(0);
        }
        close(pipeFds[1]);
        std::string text;
        char chunk[512];
        for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died, status " << status;
        EXPECT_EQ(text, "") << "as the unprivileged user";
    }

    std::string AllUsersFolder() const { return system_ + "/preferences/ByHost"; }

    static uid_t OwnerOf(const std::string &path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_uid;
    }
    static gid_t GroupOf(const std::string &path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_gid;
    }

    static mode_t ModeOf(const std::string &path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(PermissionsTest, AnAllUsersListTheUserMayNotWriteIsLeftAlone) {
    const std::string list = ListDocument(Entry("/everyone/Tool.app", false));
    const struct {
        const char *name;
        bool lockFileWritable;  // a lock file anyone may open is already there
    } cases[] = {{"NoLockFile", false}, {"WritableLockFile", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(system_ + "/preferences");
        WriteFileBytes(AllUsersListPath(), list);
        chmod(AllUsersListPath().c_str(), 0644);
        if (c.lockFileWritable) {
            WriteFileBytes(AllUsersListPath() + ".lock", "");
            chmod((AllUsersListPath() + ".lock").c_str(), 0666);
        }
        const auto before = FolderEntries(AllUsersFolder());

        AsNobody(022, [&](Findings &f) {
            f.Check(LoginItemsCount(kCFPreferencesAnyUser) == 1, "the all-users list cannot be read");
            f.Check(LoginItemsAppend(kCFPreferencesAnyUser, "/mine/App.app", 0) == 0, "append reported success");
            f.Check(LoginItemsRemoveAt(kCFPreferencesAnyUser, 0) == 0, "remove reported success");
            // The user's own list is still theirs to change.
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/mine/App.app", 0) == 1, "own list not writable");
        });

        EXPECT_EQ(ReadFileBytes(AllUsersListPath()), list);
        EXPECT_EQ(ModeOf(AllUsersListPath()), 0644u);
        EXPECT_EQ(FolderEntries(AllUsersFolder()), before) << "something was left in the all-users folder";
    }
}

TEST_F(PermissionsTest, NewFilesAndFoldersGetTheirModesWhateverTheUmask) {
    for (mode_t mask : {022, 077, 0}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        fs::remove_all(home_ + "/preferences");
        fs::remove_all(system_);
        fs::create_directories(system_);

        AsNobody(mask, [&](Findings &f) {
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/a", 0) == 1, "own list not written");
        });
        // The all-users list is only ever in a folder of root's: root
        // writes it, under the same umask.
        mode_t saved = umask(mask);
        EXPECT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/b", 0), 1) << "all-users list not written";
        umask(saved);

        EXPECT_EQ(ModeOf(UserListPath()), 0600u);
        EXPECT_EQ(ModeOf(home_ + "/preferences"), 0700u);
        EXPECT_EQ(ModeOf(AllUsersListPath()), 0644u);
        EXPECT_EQ(ModeOf(system_ + "/preferences"), 0755u);
        EXPECT_EQ(ModeOf(AllUsersFolder()), 0755u);
    }
}

TEST_F(PermissionsTest, AnExistingFileKeepsItsMode) {
    for (mode_t mode : {0600, 0640, 0644, 0660, 0604}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        fs::remove_all(home_ + "/preferences");
        WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
        chmod(UserListPath().c_str(), mode);
        Chown(home_);

        AsNobody(077, [&](Findings &f) {
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0) == 1, "append failed");
        });

        EXPECT_EQ(ModeOf(UserListPath()), mode);
        struct stat st {};
        ASSERT_EQ(stat(UserListPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
    }
}

// The policy for a symbolic link at the domain path: it is not followed.
// The domain reads as empty and cannot be written; link and target stay.
TEST_F(PermissionsTest, ASymbolicLinkAtTheDomainPathIsNeverFollowed) {
    const std::string list = ListDocument(Entry("/elsewhere/App.app", false));
    const std::string usersOwn = root_ + "/users-own.plist";
    const std::string rootsOwn = root_ + "/roots-own.plist";
    const struct {
        const char *name;
        std::string target;
    } cases[] = {{"ToTheUsersOwnFile", usersOwn}, {"ToRootsFile", rootsOwn}, {"Dangling", root_ + "/missing.plist"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ + "/preferences");
        fs::create_directories(home_ + "/preferences");
        WriteFileBytes(usersOwn, list);
        WriteFileBytes(rootsOwn, list);
        chmod(rootsOwn.c_str(), 0644);
        ASSERT_EQ(symlink(c.target.c_str(), UserListPath().c_str()), 0);
        Chown(home_);
        ASSERT_EQ(lchown(usersOwn.c_str(), kNobody, kNobody), 0);

        AsNobody(022, [&](Findings &f) {
            char buffer[kLoginItemBufferSize];
            f.Check(LoginItemsCount(kCFPreferencesCurrentUser) == 0, "the link was followed for reading");
            f.Check(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer,
                                          sizeof buffer) == -1,
                    "an entry was read through the link");
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0) == 0, "append reported success");
            f.Check(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0) == 0, "remove reported success");
        });

        EXPECT_EQ(fs::read_symlink(UserListPath()), c.target);
        EXPECT_EQ(ReadFileBytes(usersOwn), list);
        EXPECT_EQ(ReadFileBytes(rootsOwn), list);
        EXPECT_FALSE(FileExists(root_ + "/missing.plist"));
        EXPECT_EQ(TempFiles(home_ + "/preferences"), std::vector<std::string>{});
    }
}

// Root changing the all-users list must not write through a link that a
// user planted at the list's path or at its lock's path.
TEST_F(PermissionsTest, RootDoesNotWriteThroughALinkAUserPlanted) {
    const std::string victim = root_ + "/victim";
    const std::string contents = "root's own file\n";
    for (const std::string suffix : {"", ".lock"}) {
        SCOPED_TRACE("link at the list path" + suffix);
        fs::remove_all(system_ + "/preferences");
        fs::create_directories(AllUsersFolder());
        WriteFileBytes(victim, contents);
        if (!suffix.empty()) WriteFileBytes(AllUsersListPath(), ListDocument(Entry("/a", false)));
        ASSERT_EQ(symlink(victim.c_str(), (AllUsersListPath() + suffix).c_str()), 0);
        ASSERT_EQ(lchown((AllUsersListPath() + suffix).c_str(), kNobody, kNobody), 0);
        ResetService();

        EXPECT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/b", 0), 0);
        EXPECT_EQ(ReadFileBytes(victim), contents);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(AllUsersListPath() + suffix)));
        EXPECT_EQ(TempFiles(AllUsersFolder()), std::vector<std::string>{});
        ResetService();
    }
}

TEST_F(PermissionsTest, RootsChangeOfAUsersListKeepsItTheUsersWithoutSpecialBits) {
    const struct {
        const char *name;
        mode_t before, after;
    } cases[] = {{"Private", 0600, 0600},
                 {"GroupReadable", 0640, 0640},
                 {"SetuidSetgidSticky", 06777, 0777},
                 {"Setuid", 04600, 0600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ + "/preferences");
        WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
        Chown(home_);
        ASSERT_EQ(chmod(UserListPath().c_str(), c.before), 0);
        ResetService();

        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);

        EXPECT_EQ(OwnerOf(UserListPath()), kNobody);
        EXPECT_EQ(GroupOf(UserListPath()), kNobody);
        EXPECT_EQ(ModeOf(UserListPath()), c.after);
        EXPECT_EQ(OwnerOf(UserListPath() + ".lock"), kNobody);
        AsNobody(022, [&](Findings &f) {
            f.Check(LoginItemsCount(kCFPreferencesCurrentUser) == 2, "the user cannot read root's change");
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/c", 0) == 1, "the user cannot change the list");
        });
    }
}

TEST_F(PermissionsTest, WhatRootCreatesInAUsersFolderIsTheUsers) {
    const struct {
        const char *name;
        bool rootsLockLeft;  // an earlier version left a lock file of root's
    } cases[] = {{"NothingThere", false}, {"RootsLockFileLeft", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ + "/preferences");
        if (c.rootsLockLeft) {
            fs::create_directories(home_ + "/preferences");
            Chown(home_);
            WriteFileBytes(UserListPath() + ".lock", "");
            chmod((UserListPath() + ".lock").c_str(), 0644);
        }
        ResetService();

        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/a", 0), 1);
        // A domain kept per host adds a folder inside the new one.
        CFPreferencesSetValue(CFSTR("Key"), kCFBooleanTrue, CFSTR("loginwindow"), kCFPreferencesCurrentUser,
                              kCFPreferencesCurrentHost);
        EXPECT_TRUE(CFPreferencesSynchronize(CFSTR("loginwindow"), kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));

        const std::string byHost = home_ + "/preferences/ByHost";
        const std::string byHostFile = byHost + "/loginwindow." + MachineId() + ".plist";
        for (const std::string &path : {home_ + "/preferences", UserListPath(), UserListPath() + ".lock", byHost,
                                        byHostFile, byHostFile + ".lock"}) {
            EXPECT_EQ(OwnerOf(path), kNobody) << path;
            EXPECT_EQ(GroupOf(path), kNobody) << path;
        }
        if (!c.rootsLockLeft) {
            EXPECT_EQ(ModeOf(home_ + "/preferences"), 0700u);
        }
        EXPECT_EQ(ModeOf(UserListPath()), 0600u);
        EXPECT_EQ(ModeOf(UserListPath() + ".lock"), 0600u);
        AsNobody(022, [&](Findings &f) {
            f.Check(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0) == 1, "the user cannot change the list");
        });
        EXPECT_EQ(FolderEntries(home_ + "/preferences").size(), 3u) << "something was left beside the list";
    }
}

// Root's own files stay root's: the all-users list in root's folder.
TEST_F(PermissionsTest, RootsNewFilesInRootsFoldersStayRoots) {
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/a", 0), 1);
    for (const std::string &path : {AllUsersFolder(), AllUsersListPath(), AllUsersListPath() + ".lock"})
        EXPECT_EQ(OwnerOf(path), 0u) << path;
}

// Rather no change than a list, folder or lock file of root's in a user's
// folder, which the user could no longer read or change.
TEST_F(PermissionsTest, WhenRootCannotGiveAFileToTheUserTheChangeFails) {
    const struct {
        const char *name;
        bool listThere;
    } cases[] = {{"ExistingList", true}, {"NewList", false}};
    for (const auto &c : cases) {
        int failures = 0;
        for (int k = 1;; k++) {
            SCOPED_TRACE(std::string(c.name) + ", fchown " + std::to_string(k) + " fails");
            ASSERT_LT(k, 20);
            fs::remove_all(home_ + "/preferences");
            if (c.listThere) WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
            Chown(home_);
            const auto before = FolderEntries(home_);
            const std::string bytes = c.listThere ? ReadFileBytes(UserListPath()) : "";
            ResetService();
            int result;
            bool hit;
            {
                FaultyFileOps faults;
                faults.FailNth(FileOp::kFchown, k, EPERM);
                result = LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0);
                hit = faults.Failed();
            }
            if (!hit) {
                EXPECT_EQ(result, 1);
                break;
            }
            failures++;
            EXPECT_EQ(result, 0);
            if (c.listThere) EXPECT_EQ(ReadFileBytes(UserListPath()), bytes);
            else EXPECT_FALSE(FileExists(UserListPath()));
            EXPECT_EQ(TempFiles(home_ + "/preferences"), std::vector<std::string>{});
            // Whatever is left there belongs to the user.
            for (const std::string &name : FolderEntries(home_ + "/preferences"))
                if (OwnerOf(home_ + "/preferences/" + name) != kNobody) {
                    // Only a lock file root could not give away may stay,
                    // and the next change of root's gives it.
                    EXPECT_EQ(name, "loginwindow.plist.lock");
                }
        }
        EXPECT_GT(failures, 0) << c.name;
    }
}

// Anyone who can open the lock file can flock it and hold root's changes
// off: root's change makes a lock file that others may read private.
TEST_F(PermissionsTest, AUserCannotOpenTheLockOfTheAllUsersList) {
    WriteFileBytes(AllUsersListPath(), ListDocument(Entry("/a", false)));
    chmod(AllUsersListPath().c_str(), 0644);
    WriteFileBytes(AllUsersListPath() + ".lock", "");
    chmod((AllUsersListPath() + ".lock").c_str(), 0644);

    EXPECT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/b", 0), 1);

    EXPECT_EQ(ModeOf(AllUsersListPath() + ".lock"), 0600u);
    EXPECT_EQ(ModeOf(AllUsersListPath()), 0644u);
    AsNobody(022, [&](Findings &f) {
        int fd = open((AllUsersListPath() + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
        f.Check(fd < 0 && errno == EACCES, "the user could open the lock file");
        if (fd >= 0) close(fd);
        f.Check(LoginItemsCount(kCFPreferencesAnyUser) == 2, "the user cannot read the all-users list");
    });
}

// A folder of root's that the user must not be able to steer root into,
// as /etc/systemd/system would be: whatever root's change does, nothing in
// it is added or given away.
class RootFolderTest : public PermissionsTest {
protected:
    void SetUp() override {
        PermissionsTest::SetUp();
        if (IsSkipped()) return;
        rootFolder_ = root_ + "/system";
        fs::create_directories(rootFolder_);
        chmod(rootFolder_.c_str(), 0755);
        WriteFileBytes(rootFolder_ + "/loginwindow.plist", ListDocument(Entry("/root/own", false)));
        WriteFileBytes(rootFolder_ + "/loginwindow.plist.lock", "");
        chmod((rootFolder_ + "/loginwindow.plist").c_str(), 0644);
        chmod((rootFolder_ + "/loginwindow.plist.lock").c_str(), 0644);
        before_ = FolderEntries(rootFolder_);
        bytes_ = ReadFileBytes(rootFolder_ + "/loginwindow.plist");
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        PermissionsTest::TearDown();
    }

    // A link the user makes in a folder of theirs.
    static void UserLink(const std::string &target, const std::string &link) {
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
        ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0) << link;
    }

    void ExpectRootFolderUntouched() {
        EXPECT_EQ(FolderEntries(rootFolder_), before_);
        EXPECT_EQ(ReadFileBytes(rootFolder_ + "/loginwindow.plist"), bytes_);
        EXPECT_EQ(OwnerOf(rootFolder_), 0u);
        for (const std::string &name : FolderEntries(rootFolder_)) {
            EXPECT_EQ(OwnerOf(rootFolder_ + "/" + name), 0u) << name;
            EXPECT_EQ(ModeOf(rootFolder_ + "/" + name), 0644u) << name;
        }
    }

    std::string rootFolder_, bytes_;
    std::vector<std::string> before_;
};

// sudo -E keeps the user's XDG_CONFIG_HOME: a link of the user's anywhere
// on the way must not lead root's change into root's own folders.
TEST_F(RootFolderTest, RootDoesNotFollowALinkTheUserMadeAboveTheList) {
    const struct {
        const char *name;
        // Given the user's folder and root's, the XDG_CONFIG_HOME to use.
        std::function<std::string(const std::string &, const std::string &)> prepare;
    } cases[] = {
        {"ConfigHomeBelowALink",
         [](const std::string &home, const std::string &rootFolder) {
             UserLink(rootFolder, home + "/link");
             return home + "/link/ssh.service.d";
         }},
        {"ConfigHomeIsALink",
         [](const std::string &home, const std::string &rootFolder) {
             UserLink(rootFolder, home + "/config");
             return home + "/config";
         }},
        {"PreferencesFolderIsALink",
         [](const std::string &home, const std::string &rootFolder) {
             UserLink(rootFolder, home + "/preferences");
             return home;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_);
        fs::create_directories(home_);
        Chown(home_);
        std::string configHome = c.prepare(home_, rootFolder_);
        if (HasFatalFailure()) return;
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ResetService();

        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/bin/true", 0), 0);
        CFStringRef problem =
            _CFPreferencesCopyReadProblem(CFSTR("loginwindow"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        char text[512] = "";
        if (problem != nullptr) {
            CFStringGetCString(problem, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(problem);
        }
        EXPECT_NE(std::string(text).find("is a symbolic link in a folder that uid 65534 can change"),
                  std::string::npos)
            << "gave: " << text;
        ExpectRootFolderUntouched();
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        ResetService();
    }
}

// The user swaps a real preferences folder and a link to root's folder
// over and over while root changes the list: whichever root meets, it
// never writes, creates or gives away anything in root's folder.
TEST_F(RootFolderTest, RootsChangesRacingASwappedLinkStayInTheUsersFolder) {
    const std::string real = home_ + "/preferences", link = home_ + "/swap";
    fs::create_directories(real);
    Chown(home_);
    UserLink(rootFolder_, link);
    if (HasFatalFailure()) return;
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        for (;;) renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    int made = 0;
    for (int i = 0; i < 200; i++) {
        ResetService();
        made += LoginItemsAppend(kCFPreferencesCurrentUser, "/bin/true", 0) == 1;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    ExpectRootFolderUntouched();
    // Whichever name holds the real folder now, what is in it is the user's.
    const std::string folder = fs::is_symlink(fs::symlink_status(real)) ? link : real;
    for (const std::string &name : FolderEntries(folder)) {
        EXPECT_EQ(OwnerOf(folder + "/" + name), kNobody) << name;
    }
    printf("  %d of 200 changes were made in the user's folder\n", made);
}

}  // namespace
