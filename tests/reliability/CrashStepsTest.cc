// A process that dies at each step of a change, from each starting state of
// the file: what it leaves is the old list or the new one, never a torn or
// unparsable file, and the next process changes the list as if nothing had
// happened.
#include "FaultyFileOps.h"
#include "ListStates.h"
#include "LoginItems.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStopped = 77;

class CrashStepsTest : public ListStateTest {
protected:
    // Runs change in a child that _exits once step is done; its exit status
    // (kStopped when it got there, else 0 or 1 for the change's result).
    int RunAndStop(Change change, WriteStep step) {
        pid_t pid = fork();
        if (pid == 0) {
            FaultyFileOps faults;
            faults.StopAt(step, kStopped);
            _exit(MakeChange(change) == 1 ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

TEST_F(CrashStepsTest, DeathAtAnyStepLeavesTheOldListOrTheNewOne) {
    const char kNext[] = "/after/Crash.app";
    for (const ListState &state : AllListStates()) {
        for (Change change : kAllChanges) {
            if (change == Change::kRemoveFirst && state.paths.empty()) continue;
            for (WriteStep step : kAllWriteSteps) {
                SCOPED_TRACE(std::string(state.name) + " " + ChangeName(change) + ", death once " +
                             WriteStepName(step));
                Prepare(state);
                int status = RunAndStop(change, step);
                if (!state.readable) {
                    // Refused, at the latest once the lock is held and the
                    // file read again; nothing is written either way.
                    EXPECT_TRUE(status == 1 || (status == kStopped && step == WriteStep::kLocked)) << status;
                    ExpectUnchanged(state);
                    continue;
                }
                ASSERT_EQ(status, kStopped) << "the change never got there";
                if (step < WriteStep::kRenamed) {
                    if (state.present) EXPECT_EQ(ReadFileBytes(UserListPath()), state.bytes);
                    else EXPECT_FALSE(FileExists(UserListPath()));
                    // The new file stays behind when the process dies with it.
                    EXPECT_LE(TempFiles(Folder()).size(), 1u);
                } else {
                    EXPECT_EQ(StoredPaths(), AfterChange(change, state.paths));
                    EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
                }
                // The next process finds a list it can read and change, and
                // removes the new file the dead one left.
                std::vector<std::string> now = StoredPaths();
                EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, kNext, 0), 1);
                now.push_back(kNext);
                EXPECT_EQ(StoredPaths(), now);
                EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
