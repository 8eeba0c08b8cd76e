// Many processes changing one login-item list through the store at once: no
// change is lost and no wrong entry is removed. The domain's lock, which
// makes each change one step, is also checked on its own: re-entrant within
// a process, private to its owner, and a wait for it that ends with a
// reason naming the process that holds it.
#include "FaultyFileOps.h"
#include "ListStates.h"
#include "LoginItems.h"
#include "RemoveLoginItemsWithPath.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

#define kDomain CFSTR("loginwindow")

constexpr int kProcesses = 8;
constexpr int kChangesEach = 50;

std::string PathOf(int process, int change) {
    return "/p" + std::to_string(process) + "/i" + std::to_string(change);
}

class ConcurrentStoreTest : public ListStateTest {
protected:
    std::string LockPath() const { return UserListPath() + ".lock"; }

    // Runs body(i) in n processes at once; the number that exited 0.
    static int RunAtOnce(int n, const std::function<bool(int)> &body) {
        std::vector<pid_t> children;
        for (int i = 0; i < n; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                _CFPreferencesResetForTesting();
                _exit(body(i) ? 0 : 1);
            }
            if (pid > 0) children.push_back(pid);
        }
        int succeeded = 0;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return succeeded;
    }

    // A process that holds the domain's lock file until Release.
    pid_t HoldLockInAnotherProcess() {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            char c = 'x';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << "the holder did not take the lock";
        close(ready[0]);
        return pid;
    }
    static void Release(pid_t holder) {
        kill(holder, SIGTERM);
        waitpid(holder, nullptr, 0);
    }

    // Whether another process could take the domain's lock right now.
    bool LockIsFree() {
        return RunAtOnce(1, [this](int) {
                   int fd = open(LockPath().c_str(), O_RDWR | O_CLOEXEC);
                   return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
               }) == 1;
    }

    static std::string WriteProblem() {
        CFStringRef problem = _CFPreferencesCopyWriteProblem(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        if (problem == nullptr) return "";
        char text[256] = "";
        CFStringGetCString(problem, text, sizeof text, kCFStringEncodingUTF8);
        CFRelease(problem);
        return text;
    }
};

TEST_F(ConcurrentStoreTest, AppendsAtOnceAreAllKept) {
    int succeeded = RunAtOnce(kProcesses, [](int p) {
        for (int i = 0; i < kChangesEach; i++)
            if (LoginItemsAppend(kCFPreferencesCurrentUser, PathOf(p, i).c_str(), 0) != 1) return false;
        return true;
    });
    EXPECT_EQ(succeeded, kProcesses);

    std::vector<std::string> stored = StoredPaths();
    ASSERT_EQ(stored.size(), static_cast<size_t>(kProcesses * kChangesEach));
    // Each process's entries in the order it added them.
    for (int p = 0; p < kProcesses; p++) {
        std::vector<std::string> mine;
        for (const std::string &path : stored)
            if (path.rfind("/p" + std::to_string(p) + "/", 0) == 0) mine.push_back(path);
        std::vector<std::string> expected;
        for (int i = 0; i < kChangesEach; i++) expected.push_back(PathOf(p, i));
        EXPECT_EQ(mine, expected) << "process " << p;
    }
}

TEST_F(ConcurrentStoreTest, RemovalsAtOnceAreAllKept) {
    const struct {
        const char *name;
        std::function<int(const std::string &path)> remove;
    } ways[] = {
        {"RemoveLoginItemsWithPath",
         [](const std::string &path) { return RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, path.c_str()); }},
        // Count, find the index, remove at it: the caller's own walk, which
        // only holds together under the lock.
        {"LoginItemsRemoveAtUnderTheLock",
         [](const std::string &path) {
             if (!_CFPreferencesLockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) return 0;
             int result = 0;
             char buffer[kLoginItemBufferSize];
             for (CFIndex i = 0; i < LoginItemsCount(kCFPreferencesCurrentUser) && result == 0; i++) {
                 if (LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, i, buffer,
                                           sizeof buffer) == 0 &&
                     path == buffer)
                     result = LoginItemsRemoveAt(kCFPreferencesCurrentUser, i);
             }
             _CFPreferencesUnlockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
             return result;
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        std::string body;
        for (int i = 0; i < kChangesEach; i++)
            for (int p = 0; p < kProcesses; p++) body += Entry(PathOf(p, i), false);
        WriteFileBytes(UserListPath(), ListDocument(body));

        int succeeded = RunAtOnce(kProcesses, [&](int p) {
            for (int i = 0; i < kChangesEach; i++)
                if (way.remove(PathOf(p, i)) != 1) return false;
            return true;
        });
        EXPECT_EQ(succeeded, kProcesses);
        EXPECT_EQ(StoredPaths(), std::vector<std::string>{});
    }
}

// A pass removing "/x" goes by index; entries in front of it vanish as it
// walks. Were the list to change under the pass, the index it read would
// name the entry behind "/x", a keeper, by the time it removes.
TEST_F(ConcurrentStoreTest, ARemoveByPathPassRemovesNoWrongEntryWhileOthersRemoveInFront) {
    constexpr int kRounds = 3, kTriples = 100, kRemovers = 4;
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string body;
        std::vector<std::string> keepers;
        for (int j = 0; j < kTriples; j++) {
            keepers.push_back("/keep/" + std::to_string(j));
            body += Entry("/front/" + std::to_string(j), false) + Entry("/x", false) + Entry(keepers.back(), true);
        }
        WriteFileBytes(UserListPath(), ListDocument(body));

        int succeeded = RunAtOnce(1 + kRemovers, [&](int p) {
            if (p == 0) return RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, "/x") == 1;
            for (int j = p - 1; j < kTriples; j += kRemovers) {
                std::string front = "/front/" + std::to_string(j);
                if (RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, front.c_str()) != 1) return false;
            }
            return true;
        });
        EXPECT_EQ(succeeded, 1 + kRemovers);
        EXPECT_EQ(StoredPaths(), keepers);
        ResetService();
    }
}

TEST_F(ConcurrentStoreTest, TheLockIsReentrantAndHeldUntilTheLastUnlock) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    ASSERT_TRUE(_CFPreferencesLockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(_CFPreferencesLockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    // The store's own lock and synchronize use the lock held instead of
    // waiting for it.
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);
    EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 1);
    EXPECT_FALSE(LockIsFree());
    _CFPreferencesUnlockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_FALSE(LockIsFree());
    _CFPreferencesUnlockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_TRUE(LockIsFree());
    // An unlock too many does nothing.
    _CFPreferencesUnlockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{"/b"});
}

// While the lock is held, a read sees what another process wrote just
// before, even when the file kept its size and times.
TEST_F(ConcurrentStoreTest, TakingTheLockReadsTheFileAfresh) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    ASSERT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 1);
    struct stat before {};
    ASSERT_EQ(stat(UserListPath().c_str(), &before), 0);
    // Rewritten in place with the same size, then its times put back: only
    // reading it again can tell.
    WriteFileBytes(UserListPath(), ListDocument(Entry("/b", false)));
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, UserListPath().c_str(), times, 0), 0);
    ASSERT_TRUE(_CFPreferencesLockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    char buffer[kLoginItemBufferSize];
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/b");
    _CFPreferencesUnlockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

TEST_F(ConcurrentStoreTest, AHeldLockFailsTheChangeWithTheHoldersPidAndWritesNothing) {
    const std::string list = ListDocument(Entry("/a", false) + Entry("/b", false));
    WriteFileBytes(UserListPath(), list);
    pid_t holder = HoldLockInAnotherProcess();
    _CFPreferencesSetLockTimeout(200);
    const std::string expected = "it is locked by another process (pid " + std::to_string(holder) + ")";

    const struct {
        const char *name;
        std::function<bool()> change;
    } changes[] = {
        {"Append", [] { return LoginItemsAppend(kCFPreferencesCurrentUser, "/c", 0) == 1; }},
        {"RemoveAt", [] { return LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0) == 1; }},
        {"RemoveLoginItemsWithPath", [] { return RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, "/a") == 1; }},
        {"Synchronize",
         [] {
             CFPreferencesSetValue(CFSTR("Other"), kCFBooleanTrue, kDomain, kCFPreferencesCurrentUser,
                                   kCFPreferencesAnyHost);
             return CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost) != 0;
         }},
        {"Lock", [] { return _CFPreferencesLockDomain(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost) != 0; }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.change());
        EXPECT_EQ(WriteProblem(), expected);
        EXPECT_EQ(ReadFileBytes(UserListPath()), list);
        EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
    }

    Release(holder);
    _CFPreferencesSetLockTimeout(-1);
    // The value set above is written now, and the reason is gone.
    EXPECT_TRUE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    EXPECT_EQ(WriteProblem(), "");
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/c", 0), 1);
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST_F(ConcurrentStoreTest, AFailedCallIsTheReasonGiven) {
    // A file where the configuration folder should be.
    std::filesystem::remove_all(home_);
    WriteFileBytes(home_, "not a folder");
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/c", 0), 0);
    EXPECT_EQ(WriteProblem(), "Not a directory");
}

// Whoever may open the lock file may flock it and stall every writer.
TEST_F(ConcurrentStoreTest, TheLockFileIsOpenOnlyToWhoMayWriteTheList) {
    const struct {
        const char *name;
        mode_t listMode;  // 0: no list yet
        mode_t lockMode;  // 0: no lock file yet
        mode_t expected;
    } cases[] = {
        {"NewList", 0, 0, 0600},
        {"PrivateList", 0600, 0, 0600},
        {"ListOthersMayRead", 0644, 0, 0600},
        {"LockLeftReadableByAll", 0644, 0644, 0600},
        {"LockLeftWritableByAll", 0600, 0666, 0600},
        {"ListTheGroupMayWrite", 0660, 0, 0660},
        {"ListTheGroupMayWriteLockOpenToAll", 0664, 0666, 0660},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        if (c.listMode != 0) {
            WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
            chmod(UserListPath().c_str(), c.listMode);
        }
        if (c.lockMode != 0) {
            WriteFileBytes(LockPath(), "");
            chmod(LockPath().c_str(), c.lockMode);
        }
        ResetService();
        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);
        struct stat st {};
        ASSERT_EQ(lstat(LockPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

// A writer killed between making its new file and renaming it leaves the
// file behind; the next writer, holding the lock, knows it is nobody's.
TEST_F(ConcurrentStoreTest, TheNextWriteRemovesTemporariesKilledWritersLeft) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    const std::vector<std::string> orphans = {".loginwindow.plist.0123456789.tmp", ".loginwindow.plist.zzzzzzzzzz.tmp",
                                              ".loginwindow.plist.a1b2c3d4e5.tmp"};
    for (const std::string &name : orphans) WriteFileBytes(Folder() + "/" + name, std::string(4096, 'x'));
    // Not the service's temporaries: another name, another pattern, or not
    // a regular file.
    const std::vector<std::string> others = {".other.plist.0123456789.tmp",   ".loginwindow.plist.012345678.tmp",
                                             ".loginwindow.plist.ABCDEFGHIJ.tmp", ".loginwindow.plist.0123456789.tmp~",
                                             "loginwindow.plist.0123456789.tmp",  ".loginwindow.plist.01234-6789.tmp",
                                             ".loginwindow.plist.folder0000.tmp", ".loginwindow.plist.link000000.tmp"};
    for (const std::string &name : others) {
        if (name.find("folder") != std::string::npos) std::filesystem::create_directory(Folder() + "/" + name);
        else if (name.find("link") != std::string::npos) symlink(UserListPath().c_str(), (Folder() + "/" + name).c_str());
        else WriteFileBytes(Folder() + "/" + name, "keep");
    }

    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);

    std::vector<std::string> expected = others;
    expected.push_back("loginwindow.plist");
    expected.push_back("loginwindow.plist.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(Folder()), expected);
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"/a", "/b"}));
}

}  // namespace
