// Several processes each changing its own key of one domain, at once: no
// change is lost. The same run with the lock taken out loses changes, which
// shows the check can see a loss.
#include "FaultyFileOps.h"
#include "PrefsFixture.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

#define kDomain CFSTR("loginwindow")

constexpr int kProcesses = 4;
constexpr int kChanges = 25;

// A barrier for the writer processes, in memory they share.
struct Rendezvous {
    std::atomic<int> arrived;
    std::atomic<int> round;
};

Rendezvous *gRendezvous = nullptr;

// Holds every writer at the same step of each change, after each has read
// the file and before any has replaced it: without the lock, each then
// writes a file that lacks the others' changes of this round.
void MeetTheOthers(WriteStep step) {
    if (step != WriteStep::kTempCreated) return;
    int round = gRendezvous->round.load();
    if (gRendezvous->arrived.fetch_add(1) + 1 == kProcesses) {
        gRendezvous->arrived.store(0);
        gRendezvous->round.fetch_add(1);
        return;
    }
    // Bounded, so a writer that died cannot hang the others for ever.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gRendezvous->round.load() == round) {
        if (std::chrono::steady_clock::now() > giveUp) _exit(9);
        sched_yield();
    }
}

CFStringRef KeyOf(int writer) {
    return CFStringCreateWithCString(nullptr, ("Writer" + std::to_string(writer)).c_str(), kCFStringEncodingUTF8);
}

// Writer w sets its key to 1, 2, ... kChanges, synchronizing each time.
// Without the lock a synchronize may also be refused, when the service sees
// that another writer's file undid this writer's key.
[[noreturn]] void Write(int writer, bool withoutLock) {
    FaultyFileOps ops;
    if (withoutLock) {
        ops.SkipLocking();
        ops.OnStep(MeetTheOthers);
    }
    CFStringRef key = KeyOf(writer);
    for (int i = 1; i <= kChanges; i++) {
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberIntType, &i);
        CFPreferencesSetValue(key, n, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        CFRelease(n);
        if (!CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) {
            if (!withoutLock) _exit(1);
            // Refused, before its step of the round: another writer's file
            // had undone this one's last change. It still meets the others.
            MeetTheOthers(WriteStep::kTempCreated);
        }
    }
    CFRelease(key);
    _exit(0);
}

class LostUpdatesTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        void *shared = mmap(nullptr, sizeof(Rendezvous), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        gRendezvous = new (shared) Rendezvous{};
    }
    void TearDown() override {
        munmap(gRendezvous, sizeof(Rendezvous));
        gRendezvous = nullptr;
        PrefsTest::TearDown();
    }

    // Each writer's last value as the file holds it once all are done (0
    // when its key is missing).
    std::vector<int> RunWriters(bool withoutLock) {
        std::vector<pid_t> children;
        for (int w = 0; w < kProcesses; w++) {
            pid_t pid = fork();
            if (pid == 0) Write(w, withoutLock);
            EXPECT_GT(pid, 0);
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed, status " << status;
        }
        ResetService();
        std::vector<int> last;
        for (int w = 0; w < kProcesses; w++) {
            CFStringRef key = KeyOf(w);
            CFTypeRef value = CFPreferencesCopyValue(key, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
            int got = 0;
            if (value != nullptr) {
                CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &got);
                CFRelease(value);
            }
            CFRelease(key);
            last.push_back(got);
        }
        ResetService();
        return last;
    }
};

TEST_F(LostUpdatesTest, EveryWriterKeepsEveryChange) {
    EXPECT_EQ(RunWriters(false), std::vector<int>(kProcesses, kChanges));
}

TEST_F(LostUpdatesTest, WithoutTheLockChangesAreLost) {
    std::vector<int> last = RunWriters(true);
    int complete = 0;
    for (int value : last) complete += value == kChanges;
    // In the last round every writer read the file before any wrote it, so
    // at most one of them can have kept its last change.
    EXPECT_LE(complete, 1) << "the check did not see the lost changes";
}

}  // namespace
