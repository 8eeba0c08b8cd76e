// The one forward pass that removes every entry with a path, over real list
// files; and the application's use of it for its own bundle.
#include <RemoveLoginItemsWithPath.h>

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "PrefsFixture.h"
#include "RemoveOwnLoginItems.h"

namespace {

const std::string kX = "/Applications/LoginNotice.app";
const std::string kA = "/Applications/Mail.app";
const std::string kB = "/opt/Notes.app";

std::string E(const std::string &path) { return Entry(path, false); }

const std::string kNoPath = "<dict><key>Hide</key><false/></dict>\n";
const std::string kNotAnEntry = "<string>not an entry</string>\n";
const std::string kPathNotText = "<dict><key>Hide</key><false/><key>Path</key><integer>7</integer></dict>\n";

struct Case {
    const char *name;
    std::string listValue;  // the stored list; "" for no file at all
    std::string path;
    int result;
    std::vector<std::string> after;  // "?" for an entry whose path cannot be read
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::string List(const std::vector<std::string> &entries) {
    std::string body;
    for (const auto &e : entries) body += e;
    return "<array>\n" + body + "</array>\n";
}

const std::string kLong(1100, 'x');

const Case kCases[] = {
    {"ExampleAXBX", List({E(kA), E(kX), E(kB), E(kX)}), kX, 1, {kA, kB}},
    {"AdjacentAtFront", List({E(kX), E(kX), E(kA)}), kX, 1, {kA}},
    {"AdjacentAtEnd", List({E(kA), E(kX), E(kX)}), kX, 1, {kA}},
    {"EveryEntry", List({E(kX), E(kX), E(kX)}), kX, 1, {}},
    {"NoMatch", List({E(kA), E(kB)}), kX, 0, {kA, kB}},
    {"TrailingSlashAndCaseDiffer", List({E(kX + "/"), E("/applications/loginnotice.app"), E(kX)}), kX, 1,
     {kX + "/", "/applications/loginnotice.app"}},
    {"UnicodeFormDiffers", List({E("/Apps/Cafe\xCC\x81.app"), E("/Apps/Caf\xC3\xA9.app")}), "/Apps/Caf\xC3\xA9.app", 1,
     {"/Apps/Cafe\xCC\x81.app"}},
    {"EntryWithoutPath", List({E(kA), kNoPath, E(kX)}), kX, 1, {kA, "?"}},
    {"UnreadableEntriesInTheMiddle", List({E(kX), kNotAnEntry, E(kX), kPathNotText, E(kX), E(kB)}), kX, 1,
     {"?", "?", kB}},
    {"PathTooLongToRead", List({E(kLong), E(kA)}), kLong, 0, {"?", kA}},
    {"EmptyList", "<array/>\n", kX, 0, {}},
    {"ListThatIsNotAnArray", "<string>x</string>\n", kX, 0, {}},
    {"NoFile", "", kX, 0, {}},
};

class RemovePathTest : public PrefsTest {
protected:
    std::vector<std::string> Paths(UserScope user = kCFPreferencesCurrentUser) {
        std::vector<std::string> paths;
        char buffer[kLoginItemBufferSize];
        int count = LoginItemsCount(user);
        for (int i = 0; i < count; i++) {
            bool read = LoginItemsGetProperty(user, kLoginItemPathProperty, i, buffer, sizeof buffer) == 0;
            paths.push_back(read ? buffer : "?");
        }
        return paths;
    }
};

class RemovePathCases : public RemovePathTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RemovePathCases, RemovesEveryMatchInOnePass) {
    const Case &c = GetParam();
    if (!c.listValue.empty()) WriteFileBytes(UserListPath(), DomainDocument(c.listValue));
    std::string before = c.listValue.empty() ? "" : ReadFileBytes(UserListPath());

    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, c.path.c_str()), c.result);
    EXPECT_EQ(Paths(), c.after);
    if (c.result == 0) {
        // Nothing removed: nothing written, not even a new file.
        if (c.listValue.empty()) EXPECT_FALSE(FileExists(UserListPath()));
        else EXPECT_EQ(ReadFileBytes(UserListPath()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, RemovePathCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemovePathTest, AllUsersListIsLeftAlone) {
    WriteFileBytes(UserListPath(), ListDocument(E(kX) + E(kA)));
    WriteFileBytes(AllUsersListPath(), ListDocument(E(kX) + E(kB) + E(kX)));
    std::string allUsersBefore = ReadFileBytes(AllUsersListPath());

    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, kX.c_str()), 1);
    EXPECT_EQ(Paths(), std::vector<std::string>{kA});
    EXPECT_EQ(ReadFileBytes(AllUsersListPath()), allUsersBefore);
}

TEST_F(RemovePathTest, RefusedUserOrNoPathRemovesNothing) {
    WriteFileBytes(UserListPath(), ListDocument(E(kX)));
    std::string before = ReadFileBytes(UserListPath());
    EXPECT_EQ(RemoveLoginItemsWithPath(CFSTR("someone"), kX.c_str()), 0);
    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(UserListPath()), before);
}

// Fails the first rename only: the first removal's write does not happen.
int gRenameCalls = 0;
int RenameFailingFirst(int fromDir, const char *from, int toDir, const char *to) {
    if (gRenameCalls++ == 0) {
        errno = EIO;
        return -1;
    }
    return renameat(fromDir, from, toDir, to);
}

// A failed save keeps the removal set in this process's view (the
// preferences service does not undo a set whose synchronize failed), so the
// rest of the pass sees the shortened list and may step over the entry
// behind. What matters holds: the file keeps every entry, the pass reports
// that nothing was removed, and the next run removes them all.
TEST_F(RemovePathTest, FailedRemovalLeavesTheFileWholeForTheNextRun) {
    WriteFileBytes(UserListPath(), ListDocument(E(kX) + E(kX) + E(kA)));
    std::string before = ReadFileBytes(UserListPath());
    gRenameCalls = 0;
    _CFPreferencesFileOps failing = *_CFPreferencesGetFileOps();
    failing.renameat = RenameFailingFirst;
    _CFPreferencesSetFileOps(&failing);
    int result = RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, kX.c_str());
    _CFPreferencesSetFileOps(nullptr);
    ResetService();  // the process ends; what it held unsaved goes with it

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(UserListPath()), before);
    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, kX.c_str()), 1);
    EXPECT_EQ(Paths(), std::vector<std::string>{kA});
}

// Beyond 32,767 entries a 16-bit position would wrap and stop the scan.
TEST_F(RemovePathTest, ListLongerThanSixteenBitCounters) {
    std::string body = E(kX);
    for (int i = 0; i < 32768; i++) body += E(kA);
    body += E(kX) + E(kB);
    WriteFileBytes(UserListPath(), ListDocument(body));

    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, kX.c_str()), 1);
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 32769);
    char buffer[kLoginItemBufferSize];
    ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 32768, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), kB);
}

// The application's own entries: the test program's folder is its bundle.
TEST_F(RemovePathTest, RemoveOwnLoginItemsRemovesTheMainBundlesEntries) {
    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    std::string self = exe;
    self.resize(self.rfind('/'));
    WriteFileBytes(UserListPath(), ListDocument(E(kA) + E(self) + E(kB) + E(self + "/") + E(self)));
    WriteFileBytes(AllUsersListPath(), ListDocument(E(self)));
    std::string allUsersBefore = ReadFileBytes(AllUsersListPath());

    EXPECT_EQ(RemoveOwnLoginItems(), 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{kA, kB, self + "/"}));
    EXPECT_EQ(ReadFileBytes(AllUsersListPath()), allUsersBefore);
}

int FailWithEio() {
    errno = EIO;
    return -1;
}
int RenameFailing(int, const char *, int, const char *) { return FailWithEio(); }
int FlockFailing(int, int) { return FailWithEio(); }

struct OwnCase {
    const char *name;
    bool ownEntries;            // the list holds the bundle's entries
    const char *damage;         // nullptr, or what replaces the list's file
    void (*fault)(_CFPreferencesFileOps *);
    int result;
};

void PrintTo(const OwnCase &c, std::ostream *os) { *os << c.name; }

const OwnCase kOwnCases[] = {
    {"Removed", true, nullptr, nullptr, 1},
    {"NoneToRemove", false, nullptr, nullptr, 1},
    {"EverySaveFails", true, nullptr, [](_CFPreferencesFileOps *ops) { ops->renameat = RenameFailing; }, 0},
    // A removal whose save failed is written by the next save of the pass.
    {"FirstSaveFails", true, nullptr, [](_CFPreferencesFileOps *ops) { ops->renameat = RenameFailingFirst; }, 1},
    {"NoLock", true, nullptr, [](_CFPreferencesFileOps *ops) { ops->flock = FlockFailing; }, 0},
    {"NoLockAndNoneToRemove", false, nullptr, [](_CFPreferencesFileOps *ops) { ops->flock = FlockFailing; }, 1},
    {"DamagedList", false, "<plist><array><dict>", nullptr, 0},
};

class RemoveOwnCases : public RemovePathTest, public ::testing::WithParamInterface<OwnCase> {};

// 1 only when the file holds none of the bundle's entries afterwards, and
// when it does not, the service can say why.
TEST_P(RemoveOwnCases, SaysWhetherTheFileHoldsNoOwnEntry) {
    const OwnCase &c = GetParam();
    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    std::string self = exe;
    self.resize(self.rfind('/'));
    WriteFileBytes(UserListPath(), c.damage != nullptr ? std::string(c.damage)
                                   : c.ownEntries      ? ListDocument(E(self) + E(kA) + E(self))
                                                       : ListDocument(E(kA)));
    std::string before = ReadFileBytes(UserListPath());
    gRenameCalls = 0;
    _CFPreferencesFileOps ops = *_CFPreferencesGetFileOps();
    if (c.fault != nullptr) c.fault(&ops);
    _CFPreferencesSetFileOps(&ops);
    int result = RemoveOwnLoginItems();
    _CFPreferencesSetFileOps(nullptr);
    CFStringRef write = _CFPreferencesCopyWriteProblem(CFSTR("loginwindow"), kCFPreferencesCurrentUser,
                                                       kCFPreferencesAnyHost);
    CFStringRef read = _CFPreferencesCopyReadProblem(CFSTR("loginwindow"), kCFPreferencesCurrentUser,
                                                     kCFPreferencesAnyHost);
    if (c.result == 0) {
        EXPECT_TRUE(write != nullptr || read != nullptr);
    }
    if (write != nullptr) CFRelease(write);
    if (read != nullptr) CFRelease(read);
    ResetService();  // the process ends; what it held unsaved goes with it

    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
        EXPECT_EQ(ReadFileBytes(UserListPath()), before);
    } else {
        EXPECT_EQ(Paths(), std::vector<std::string>{kA});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RemoveOwnCases, ::testing::ValuesIn(kOwnCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
