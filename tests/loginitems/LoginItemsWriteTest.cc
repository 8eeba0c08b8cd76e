// Changing the list: append and remove, the refused users, the host scope of
// each user scope, and files that must be left as they are.
#include "LoginItems.h"
#include "ListScope.h"
#include "PrefsFixture.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <sys/stat.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

#define kList CFSTR("AutoLaunchedApplicationDictionary")
#define kDomain CFSTR("loginwindow")

// The test cases below share these helpers. Paths() goes through the store's own functions,
// CopyEntry() asks the preferences service for the stored value, and ModeOf() looks at the file
// system, so a change can be checked at three levels.
class WriteTest : public PrefsTest {
protected:
    // The paths of the current user's list, read through the store.
    std::vector<std::string> Paths(UserScope user = kCFPreferencesCurrentUser) {
        std::vector<std::string> paths;
        char buffer[kLoginItemBufferSize];
        // The count is asked for again on each pass, so the loop ends at the list's present
        // length.
        for (int i = 0; i < LoginItemsCount(user); i++) {
            // An entry that can't be read becomes "?", which keeps one element per entry. A
            // comparison then fails at the right position instead of with a shifted list.
            if (LoginItemsGetProperty(user, kLoginItemPathProperty, i, buffer, sizeof buffer) != 0) paths.push_back("?");
            else paths.push_back(buffer);
        }
        return paths;
    }

    // The stored entry at index, as a new reference.
    CFDictionaryRef CopyEntry(CFIndex index) {
        // Reads past the store, whose property calls would not show foreign keys inside an entry.
        auto list = static_cast<CFArrayRef>(CFPreferencesCopyValue(kList, kDomain, kCFPreferencesCurrentUser,
                                                                   kCFPreferencesAnyHost));
        if (list == nullptr) return nullptr;
        // The array owns its elements and CFArrayGetValueAtIndex adds no reference. The entry must
        // be retained before the list is released, or it could be freed with it. The index is not
        // checked here, so callers pass one they know exists.
        auto entry = static_cast<CFDictionaryRef>(CFRetain(CFArrayGetValueAtIndex(list, index)));
        CFRelease(list);
        return entry;
    }

    // The mask drops the file type bits and keeps the permission bits. If stat fails, the zeroed
    // struct gives 0, which matches none of the modes expected below.
    static mode_t ModeOf(const std::string &path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(WriteTest, FirstAppendCreatesTheListWithHideBeforePath) {
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/opt/Example.app", 0), 1);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/opt/Example.app"});
    std::string xml = ReadFileBytes(UserListPath());
    ASSERT_NE(xml.find("<key>Hide</key>"), std::string::npos);
    // The list has a single entry, so the first match of each key belongs to that entry and the
    // two offsets give their order in the file.
    EXPECT_LT(xml.find("<key>Hide</key>"), xml.find("<key>Path</key>"));
    EXPECT_EQ(xml.substr(0, 5), "<?xml") << "a new file is XML";
    // The user's own list is private to that user, file and folder alike. The all-users list gets
    // wider modes, checked in EachUserScopeWritesItsOwnHostScope.
    EXPECT_EQ(ModeOf(UserListPath()), 0600u);
    EXPECT_EQ(ModeOf(home_ + "/preferences"), 0700u);
}

// The values 2 and 255 tell a test for exactly 1 from a test for nonzero: both must be stored as
// false.
TEST_F(WriteTest, HideByteOneIsTrueEveryOtherByteFalse) {
    const struct {
        unsigned char hide;
        const char *stored;
    } cases[] = {{1, "true"}, {0, "false"}, {2, "false"}, {255, "false"}};
    char buffer[kLoginItemBufferSize];
    // All cases go into one list. Append adds at the end, so i is both the case number and the
    // index of its entry: the byte 255 is case 3 and is read back at index 3.
    for (CFIndex i = 0; i < 4; i++) {
        ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/x", cases[i].hide), 1);
        ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemHiddenProperty, i, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, cases[i].stored) << "hide byte " << int(cases[i].hide);
    }
}

// Append doesn't look for an existing path. The second call, with another hide byte, adds an entry
// rather than updating the first.
TEST_F(WriteTest, AppendingAPathTwiceGivesTwoEntries) {
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/a", 0), 1);
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/a", 1), 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/a"}));
}

TEST_F(WriteTest, PathThatIsNotUtf8IsRefusedAndNothingWritten) {
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" is 0x28, outside the continuation range 0x80
    // to 0xBF.
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/bad\xC3(", 0), 0);
    // These three bytes follow the UTF-8 bit pattern but would decode to U+D800, which UTF-8
    // doesn't allow.
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/bad\xED\xA0\x80", 0), 0) << "a surrogate";
    EXPECT_FALSE(FileExists(UserListPath()));
}

TEST_F(WriteTest, OtherKeysAndEntriesOfOthersSurviveAppendAndRemove) {
    // One value of each of several property list types, plus a nested container. A store that
    // rebuilt entries from path and hide alone would lose them.
    const std::string extra =
        "<key>Blob</key><data>AAECAwQFBgcICQ==</data><key>Count</key><integer>-42</integer>"
        "<key>When</key><date>2024-02-29T12:34:56Z</date><key>Ratio</key><real>0.25</real>"
        "<key>Nested</key><dict><key>List</key><array><string>x</string><false/></array></dict>";
    // The foreign entry sits in the middle, so removing index 0 shifts it and the append lands
    // behind it.
    std::string doc = ListDocument(Entry("/first", false) + Entry("/theirs", true, extra) + Entry("/last", false));
    // Puts a sibling key beside the list in the same domain, to show that writing the list keeps
    // the domain's other keys.
    doc.insert(doc.find("<key>AutoLaunched"), "<key>OtherSetting</key><string>kept</string>\n");
    WriteFileBytes(UserListPath(), doc);
    // Taken before any change, when "/theirs" is at index 1. After the removal it is at index 0,
    // where the second copy is read.
    CFDictionaryRef before = CopyEntry(1);
    ASSERT_NE(before, nullptr);

    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/new", 0), 1);
    ASSERT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/theirs", "/last", "/new"}));

    ResetService();  // read the file afresh, not this process's cache
    CFDictionaryRef after = CopyEntry(0);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(CFEqual(before, after));
    // Hide and Path make two, and Blob, Count, When, Ratio and Nested make five more.
    EXPECT_EQ(CFDictionaryGetCount(after), 7);
    CFStringRef other = static_cast<CFStringRef>(
        CFPreferencesCopyValue(CFSTR("OtherSetting"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(CFEqual(other, CFSTR("kept")));
    CFRelease(other);
    CFRelease(before);
    CFRelease(after);
}

TEST_F(WriteTest, RemoveAtTheEdgesOfTheList) {
    // With three entries the valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside on
    // either side.
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false) + Entry("/b", false) + Entry("/c", false)));
    std::string original = ReadFileBytes(UserListPath());
    EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 3), 0) << "index == count";
    EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, -1), 0);
    // Byte equality shows that a refused removal leaves the contents alone, down to their
    // formatting.
    EXPECT_EQ(ReadFileBytes(UserListPath()), original);

    ASSERT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 1), 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/c"}));
    // Index 1 is used twice because the entries close up: the list goes from /a /b /c to /a /c,
    // then to /a, and the removal at 0 empties it.
    ASSERT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 1), 1);
    ASSERT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 1);

    // The last removal stores an empty array; the key stays.
    ResetService();
    CFTypeRef list = CFPreferencesCopyValue(kList, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    ASSERT_NE(list, nullptr);
    // Checks the type before the cast below, since CFArrayGetCount needs a real array.
    EXPECT_EQ(CFGetTypeID(list), CFArrayGetTypeID());
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(list)), 0);
    CFRelease(list);
    EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 0) << "empty list";
}

TEST_F(WriteTest, UnknownUserValuesAreRefusedByEveryOperation) {
    CFStringRef userName = CFStringCreateWithCString(nullptr, "alice", kCFStringEncodingUTF8);
    // A string that merely spells the constant's name must not pass for the constant.
    CFStringRef lookalike = CFStringCreateWithCString(nullptr, "kCFPreferencesCurrentUser", kCFStringEncodingUTF8);
    // The host constants are genuine preferences constants but name a host, not a user, so they
    // are refused too, as is null.
    const UserScope refused[] = {userName, lookalike, CFSTR("kCFPreferencesAnyUser"), kCFPreferencesAnyHost,
                                 kCFPreferencesCurrentHost, nullptr};
    // The list has an entry at index 0, so the zero count and the -1 below come from the refused
    // user and not from an empty list.
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    std::string original = ReadFileBytes(UserListPath());
    char buffer[kLoginItemBufferSize];
    for (UserScope user : refused) {
        EXPECT_EQ(LoginItemsCount(user), 0);
        EXPECT_EQ(LoginItemsGetProperty(user, kLoginItemPathProperty, 0, buffer, sizeof buffer), -1);
        EXPECT_EQ(LoginItemsAppend(user, "/b", 1), 0);
        EXPECT_EQ(LoginItemsRemoveAt(user, 0), 0);
    }
    EXPECT_EQ(ReadFileBytes(UserListPath()), original);
    // A refused user must not fall through to the all-users scope, whose folder would then have
    // been created.
    EXPECT_FALSE(FileExists(system_ + "/preferences"));
    CFRelease(userName);
    CFRelease(lookalike);
}

TEST_F(WriteTest, EachUserScopeWritesItsOwnHostScope) {
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/mine", 0), 1);
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/everyone", 1), 1);
    EXPECT_TRUE(FileExists(UserListPath())) << "current user: any host";
    EXPECT_FALSE(FileExists(home_ + "/preferences/ByHost"));
    EXPECT_TRUE(FileExists(AllUsersListPath())) << "all users: current host";
    // The all-users list goes under ByHost with the machine's id in its name, so the plain file
    // name must not appear beside it.
    EXPECT_FALSE(FileExists(system_ + "/preferences/loginwindow.plist"));
    EXPECT_FALSE(FileExists(root_ + "/other")) << "only the first of XDG_CONFIG_DIRS";
    // Other accounts have to read this list, so the file is 0644 and its folder 0755, against 0600
    // and 0700 for a user's own.
    EXPECT_EQ(ModeOf(AllUsersListPath()), 0644u);
    EXPECT_EQ(ModeOf(system_ + "/preferences/ByHost"), 0755u);
    EXPECT_EQ(Paths(kCFPreferencesCurrentUser), std::vector<std::string>{"/mine"});
    EXPECT_EQ(Paths(kCFPreferencesAnyUser), std::vector<std::string>{"/everyone"});
}

// The XDG rules skip empty and relative entries of XDG_CONFIG_DIRS: the
// all-users list is in the first absolute one, as the command names it.
TEST_F(WriteTest, TheAllUsersListIsInTheFirstAbsoluteConfigFolder) {
    const std::string first = root_ + "/first", second = root_ + "/second";
    // The last case splits into two empty entries, "./x", another empty one, then first and
    // second. The first absolute entry is the same folder in all three cases.
    const std::string cases[] = {":" + first, "relative:" + first + ":" + second, "::./x::" + first + ":" + second};
    for (const std::string &dirs : cases) {
        SCOPED_TRACE("XDG_CONFIG_DIRS=" + dirs);
        setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
        // The reset follows the change of environment, so the append below doesn't build on what
        // the previous pass left in the service.
        ResetService();
        const std::string file = first + "/preferences/ByHost/loginwindow." + MachineId() + ".plist";
        // Checked before anything is written, so that no test writes in /etc/xdg.
        ASSERT_EQ(ListFilePath(true), file);
        ASSERT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/everyone", 0), 1);
        EXPECT_TRUE(FileExists(file));
        EXPECT_FALSE(FileExists(second));
        // Each pass uses the same file. Removing it means the next FileExists check can pass only
        // if that pass wrote it.
        std::remove(file.c_str());
    }
}

TEST_F(WriteTest, ExistingFileKeepsItsMode) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    // 0640 differs from the 0600 given to a new file, so the check shows that the old mode was
    // carried over and not replaced by the default.
    chmod(UserListPath().c_str(), 0640);
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);
    EXPECT_EQ(ModeOf(UserListPath()), 0640u);
}

TEST_F(WriteTest, BinaryFileStaysBinary) {
    WriteFileBytes(UserListPath(), ToBinary(ListDocument(Entry("/a", true))));
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 1);
    // These eight bytes open a binary property list, so the append kept the format it found
    // instead of turning it into XML.
    EXPECT_EQ(ReadFileBytes(UserListPath()).substr(0, 8), "bplist00");
    // Without the reset, the paths could come from this process's cache and would not prove that
    // the binary file reads back.
    ResetService();
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/b"}));
}

struct UnreadableCase {
    const char *name;
    std::string bytes;
};
// GoogleTest calls this to print a parameter. The name alone keeps raw file bytes, some of them
// binary, out of the test output.
void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.name; }

// WriteTest already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class UnreadableFiles : public WriteTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFiles, AreNeverOverwritten) {
    WriteFileBytes(UserListPath(), GetParam().bytes);
    char buffer[kLoginItemBufferSize];
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 0);
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer, sizeof buffer), -1);
    // The count is 0 here just as for a missing file, but append must tell the two apart: a
    // missing file gets a new list, while this one would lose its contents.
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 0), 0);
    EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 0);
    EXPECT_EQ(ReadFileBytes(UserListPath()), GetParam().bytes);
}

// The cases run from bytes that don't parse, through a root of the wrong type, to a sound domain
// whose list value is a string or a dictionary. The names are returned unchanged as test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    WrongContents, UnreadableFiles,
    ::testing::Values(
        UnreadableCase{"Garbage", "this is not a property list\n"},
        UnreadableCase{"Empty", ""},
        UnreadableCase{"TruncatedXml", ListDocument(Entry("/a", false)).substr(0, 150)},
        UnreadableCase{"RootIsArray", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        UnreadableCase{"ListIsString", DomainDocument("<string>/a</string>")},
        UnreadableCase{"ListIsDictionary", DomainDocument("<dict><key>Path</key><string>/a</string></dict>")},
        UnreadableCase{"TruncatedBinary", ToBinary(ListDocument(Entry("/a", false))).substr(0, 40)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WriteTest, AFileWhereTheFolderShouldBeFailsTheWrite) {
    // With a regular file at this path, the folder can't be created and nothing can be opened
    // beneath it.
    WriteFileBytes(home_ + "/preferences", "not a folder");
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/a", 0), 0);
    EXPECT_EQ(ReadFileBytes(home_ + "/preferences"), "not a folder");
}

// Fails every rename, the last step before the new file takes the old one's
// place.
int FailingRename(int, const char *, int, const char *) {
    // Fails as renameat does, with -1 and errno set, so the caller takes its ordinary error path.
    errno = EIO;
    return -1;
}

TEST_F(WriteTest, FailedSynchronizeReportsFailureLeavesFileAndKeepsValueVisible) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    // A first change creates the lock file, so the folder holds all it will.
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/warmup", 0), 1);
    // Index 1 is the warm-up entry, so the list is back to "/a" before the snapshots are taken.
    ASSERT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 1), 1);
    std::string original = ReadFileBytes(UserListPath());
    std::vector<std::string> entries = FolderEntries(home_ + "/preferences");

    // Copies the current operations and swaps just the rename, so the steps before it still do
    // their real work.
    _CFPreferencesFileOps failing = *_CFPreferencesGetFileOps();
    failing.renameat = FailingRename;
    _CFPreferencesSetFileOps(&failing);
    int result = LoginItemsAppend(kCFPreferencesCurrentUser, "/b", 1);
    // Put back before the checks, because the table is shared by the process and the failing copy
    // lives on this test's stack.
    _CFPreferencesSetFileOps(nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(UserListPath()), original);
    EXPECT_EQ(FolderEntries(home_ + "/preferences"), entries) << "no temporary file left behind";
    // The set value stays in this process's view, as the service promises.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(WriteTest, TwoProcessesWritingDifferentKeysBothSurvive) {
    const int kRounds = 40;
    // Runs in a forked child and never returns. _exit skips the exit handlers and buffered output
    // inherited from the parent, and its status tells the parent whether every synchronize
    // succeeded.
    auto writer = [&](const char *key) {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        // The stored number counts the rounds, so the last write of each child leaves 40.
        for (int i = 1; i <= kRounds; i++) {
            CFNumberRef n = CFNumberCreate(nullptr, kCFNumberIntType, &i);
            CFPreferencesSetValue(k, n, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
            CFRelease(n);
            // Synchronizing on every round makes each value a separate write, which gives the
            // processes many chances to collide.
            if (!CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) _exit(1);
        }
        _exit(0);
    };
    std::vector<pid_t> children;
    for (const char *key : {"WriterOne", "WriterTwo"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child ends inside writer(), so only the parent records the pid and goes on with the
        // loop.
        if (pid == 0) writer(key);
        children.push_back(pid);
    }
    // The store writes a third key meanwhile.
    for (int i = 0; i < 10; i++) ASSERT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/mine", 0), 1);
    // Both children must have finished before the values are read, or a smaller number could be
    // found.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Drops this process's cached view, so the checks see what the three writers left in the file.
    ResetService();
    for (const char *key : {"WriterOne", "WriterTwo"}) {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFTypeRef value = CFPreferencesCopyValue(k, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        int got = 0;
        ASSERT_NE(value, nullptr) << key;
        EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &got));
        // A write that put back an older copy of the other keys could show here as a missing key
        // or a number below 40.
        EXPECT_EQ(got, kRounds) << key;
        CFRelease(value);
        CFRelease(k);
    }
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 10);
}

}  // namespace
