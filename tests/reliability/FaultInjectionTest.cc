// Every file operation of a change, failed in turn: the change reports
// failure and leaves the file byte for byte with no temporary file beside
// it, or (when the failed call does not matter) succeeds in full. Also
// interrupted and short calls, and a full disk.
#include "FaultyFileOps.h"
#include "ListStates.h"
#include "LoginItems.h"

#include <CoreFoundation/CoreFoundation.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

namespace {

#define kDomain CFSTR("loginwindow")

int ErrorFor(FileOp op) { return op == FileOp::kWrite ? ENOSPC : EIO; }

class FaultInjectionTest : public ListStateTest {
protected:
    // After a failed change, a retry with the real calls writes what the
    // change meant, writes nothing (the change was refused before it set a
    // value), or fails and leaves the file alone. It must never write a
    // list built from a read that failed.
    void ExpectRetryIsSound(const ListState &state, const std::vector<std::string> &expected) {
        if (CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) {
            bool untouched = state.present ? ReadFileBytes(UserListPath()) == state.bytes : !FileExists(UserListPath());
            if (!untouched) {
                EXPECT_EQ(StoredPaths(), expected) << "the retry wrote a wrong list";
            }
        } else {
            SCOPED_TRACE("the retry failed");
            ExpectUnchanged(state);
        }
    }
};

TEST_F(FaultInjectionTest, EachFailingCallLeavesTheFileAsItWasOrTheChangeWhole) {
    // Calls that a change cannot do without; failing any of them must fail it.
    const std::set<FileOp> essential = {FileOp::kOpenat, FileOp::kWrite,    FileOp::kFsync,
                                        FileOp::kClose,  FileOp::kRenameat, FileOp::kFlock};
    int injected = 0, failed = 0;
    for (const ListState &state : ReadableListStates()) {
        for (Change change : kAllChanges) {
            if (change == Change::kRemoveFirst && state.paths.empty()) continue;
            const std::vector<std::string> expected = AfterChange(change, state.paths);
            for (FileOp op : kAllFileOps) {
                int failures = 0;
                for (int k = 1;; k++) {
                    SCOPED_TRACE(std::string(state.name) + " " + ChangeName(change) + ", call " + std::to_string(k) +
                                 " of " + FileOpName(op) + " fails");
                    ASSERT_LT(k, 100) << "the change never stops making calls";
                    Prepare(state);
                    int result;
                    bool hit;
                    {
                        FaultyFileOps faults;
                        faults.FailNth(op, k, ErrorFor(op));
                        result = MakeChange(change);
                        hit = faults.Failed();
                    }
                    if (!hit) {
                        EXPECT_EQ(result, 1);
                        EXPECT_EQ(StoredPaths(), expected);
                        break;
                    }
                    injected++;
                    if (result == 0) {
                        failures++;
                        failed++;
                        ExpectUnchanged(state);
                        ExpectRetryIsSound(state, expected);
                    } else {
                        EXPECT_EQ(StoredPaths(), expected);
                        EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
                    }
                    ResetService();
                    if (HasFatalFailure()) return;
                }
                if (essential.count(op) != 0) {
                    EXPECT_GT(failures, 0) << state.name << " " << ChangeName(change) << ": no failing "
                                           << FileOpName(op) << " made the change fail";
                }
            }
        }
    }
    printf("  %d failing calls: %d changes failed and left the file as it was, %d succeeded whole\n", injected,
           failed, injected - failed);
}

// A read that fails makes the list look absent, and the store then builds
// its change on an empty list. Written, that change would drop every entry,
// whenever the file has become readable again: now, or after another
// process has rewritten it.
TEST_F(FaultInjectionTest, AChangeBuiltOnAFailedReadIsNeverWritten) {
    const ListState state = ReadableListStates()[1];
    ASSERT_FALSE(state.paths.empty());
    for (FileOp op : {FileOp::kFstatat, FileOp::kOpenat, FileOp::kRead, FileOp::kFstat}) {
        int failedReads = 0;
        // The first calls of a kind may be the walk's to the folder (one or
        // two a folder) or the lock's (its mode and owner).
        for (int k = 1; k <= 16; k++) {
            SCOPED_TRACE(std::string("call ") + std::to_string(k) + " of " + FileOpName(op) + " fails");
            Prepare(state);
            int result;
            bool injected;
            {
                FaultyFileOps faults;
                faults.FailNth(op, k, EIO);
                result = MakeChange(Change::kAppend);
                injected = faults.Failed();
            }
            if (!injected) break;
            // Only the new entry in this process's view: the read failed.
            if (LoginItemsCount(kCFPreferencesCurrentUser) != 1) {
                ResetService();
                continue;
            }
            failedReads++;
            EXPECT_EQ(result, 0);
            ExpectUnchanged(state);
            EXPECT_FALSE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
            ExpectUnchanged(state);

            // Another process rewrites the list; this one changes it again.
            const std::string theirs = ListDocument(Entry("/theirs/One.app", false) + Entry("/theirs/Two.app", true));
            WriteFileBytes(UserListPath(), theirs);
            EXPECT_EQ(MakeChange(Change::kAppend), 0);
            EXPECT_EQ(ReadFileBytes(UserListPath()), theirs);
            ResetService();
        }
        EXPECT_GT(failedReads, 0) << "no failing " << FileOpName(op) << " failed the read";
    }
}

// A change whose save failed stays pending, built on the list as this
// process read it. Once another process has changed the list since, writing
// it would undo that change: it is dropped instead, the next synchronize
// says so, and a change made after it is built on the list as it is now.
TEST_F(FaultInjectionTest, AChangeLeftByAFailedSaveNeverUndoesAnotherWritersChange) {
    const std::vector<std::string> theirPaths = {"/theirs/One.app", "/theirs/Two.app"};
    const std::string theirs = ListDocument(Entry(theirPaths[0], false) + Entry(theirPaths[1], true));
    for (const ListState &state : ReadableListStates()) {
        for (Change change : kAllChanges) {
            if (change == Change::kRemoveFirst && state.paths.empty()) continue;
            for (bool synchronizeFirst : {true, false}) {
                SCOPED_TRACE(std::string(state.name) + ", " + ChangeName(change) +
                             (synchronizeFirst ? ", then a synchronize" : ", then another change"));
                Prepare(state);
                {
                    FaultyFileOps faults;
                    faults.FailNth(FileOp::kRenameat, 1, EIO);
                    EXPECT_EQ(MakeChange(change), 0);
                    ASSERT_TRUE(faults.Failed());
                }
                ExpectUnchanged(state);
                WriteFileBytes(UserListPath(), theirs);
                if (synchronizeFirst) {
                    EXPECT_FALSE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
                    EXPECT_EQ(ReadFileBytes(UserListPath()), theirs);
                    CFStringRef problem =
                        _CFPreferencesCopyWriteProblem(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
                    ASSERT_NE(problem, nullptr);
                    char text[200] = "";
                    CFStringGetCString(problem, text, sizeof text, kCFStringEncodingUTF8);
                    CFRelease(problem);
                    EXPECT_STREQ(text, "another process changed it after this one read it");
                    // Said once: the change is gone, nothing is pending.
                    EXPECT_TRUE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
                }
                EXPECT_EQ(MakeChange(Change::kAppend), 1);
                EXPECT_EQ(StoredPaths(), AfterChange(Change::kAppend, theirPaths));
                ResetService();
            }
        }
    }
}

// Without another writer the failed change stays and the next save writes
// it, as before.
TEST_F(FaultInjectionTest, AChangeLeftByAFailedSaveIsWrittenByTheNextSave) {
    for (const ListState &state : ReadableListStates()) {
        SCOPED_TRACE(state.name);
        Prepare(state);
        {
            FaultyFileOps faults;
            faults.FailNth(FileOp::kRenameat, 1, EIO);
            EXPECT_EQ(MakeChange(Change::kAppend), 0);
        }
        EXPECT_EQ(MakeChange(Change::kAppend), 1);
        EXPECT_EQ(StoredPaths(), AfterChange(Change::kAppend, AfterChange(Change::kAppend, state.paths)));
        ResetService();
    }
}

TEST_F(FaultInjectionTest, InterruptedCallsAreRetriedAndTheChangeSucceeds) {
    for (FileOp op : {FileOp::kRead, FileOp::kWrite, FileOp::kFlock}) {
        for (const ListState &state : ReadableListStates()) {
            for (int k = 1;; k++) {
                SCOPED_TRACE(std::string(state.name) + ", call " + std::to_string(k) + " of " + FileOpName(op) +
                             " interrupted");
                ASSERT_LT(k, 100);
                Prepare(state);
                FaultyFileOps faults;
                faults.FailNth(op, k, EINTR);
                EXPECT_EQ(MakeChange(Change::kAppend), 1);
                bool injected = faults.Failed();
                EXPECT_EQ(StoredPaths(), AfterChange(Change::kAppend, state.paths));
                if (!injected) break;
            }
        }
    }
}

TEST_F(FaultInjectionTest, ShortWritesAreCompleted) {
    for (const ListState &state : ReadableListStates()) {
        SCOPED_TRACE(state.name);
        Prepare(state);
        FaultyFileOps faults;
        faults.ShortWrites(7);
        EXPECT_EQ(MakeChange(Change::kAppend), 1);
        EXPECT_GT(faults.Calls(FileOp::kWrite), 10);
        EXPECT_EQ(StoredPaths(), AfterChange(Change::kAppend, state.paths));
    }
}

// The file size limit stands in for a full disk: a write past it fails with
// EFBIG after writing what fits. In a child, as the limit is per process.
TEST_F(FaultInjectionTest, FullDiskFailsTheChangeAndARetryWithRoomSucceeds) {
    for (const ListState &state : ReadableListStates()) {
        for (Change change : kAllChanges) {
            if (change == Change::kRemoveFirst && state.paths.empty()) continue;
            SCOPED_TRACE(std::string(state.name) + " " + ChangeName(change));
            Prepare(state);
            // The lock file is empty and may be created; the new list may not.
            const rlim_t limit = 64;
            ASSERT_GT(ToBinary(ListDocument(Entry("/opt/New.app", false))).size(), limit);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit rl {};
                getrlimit(RLIMIT_FSIZE, &rl);
                rlim_t saved = rl.rlim_cur;
                rl.rlim_cur = limit;
                if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(2);
                if (MakeChange(change) != 0) _exit(3);
                // Check before room is made: nothing changed, nothing left.
                if (!(state.present ? ReadFileBytes(UserListPath()) == state.bytes : !FileExists(UserListPath())))
                    _exit(4);
                if (!TempFiles(Folder()).empty()) _exit(5);
                rl.rlim_cur = saved;
                setrlimit(RLIMIT_FSIZE, &rl);
                _exit(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost) ? 0 : 6);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit, 3: the change succeeded, 4: the file changed, "
                                                 "5: a temporary file was left, 6: the retry failed";
            EXPECT_EQ(StoredPaths(), AfterChange(change, state.paths));
            EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
        }
    }
}

}  // namespace
