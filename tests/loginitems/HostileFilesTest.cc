// Files that must not crash, hang or exhaust the service: each is reported
// as a list that cannot be read, and no write replaces it.
#include "HostilePlists.h"
#include "LoginItems.h"
#include "PrefsFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostileTest : public PrefsTest {
protected:
    // Reads give nothing and writes fail, leaving what is at the path alone.
    void ExpectUnreadableAndUntouched() {
        struct stat before {};
        ASSERT_EQ(lstat(UserListPath().c_str(), &before), 0);
        char buffer[kLoginItemBufferSize];
        EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 0);
        EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer, sizeof buffer), -1);
        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/x", 0), 0);
        struct stat after {};
        ASSERT_EQ(lstat(UserListPath().c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_size, after.st_size);
        ResetService();  // the failed append stays pending in this process
    }
};

std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; i++) open += "<array>", close += "</array>";
    return DomainDocument("<array>" + Entry("/a", false) + "</array><key>Deep</key>" + open + close);
}

TEST_F(HostileTest, DeepNestingIsRefusedWithoutOverflowingTheStack) {
    WriteFileBytes(UserListPath(), Nested(200000));
    ExpectUnreadableAndUntouched();
}

TEST_F(HostileTest, NestingJustPastTheCapIsRefusedAndModestNestingIsRead) {
    WriteFileBytes(UserListPath(), Nested(600));
    ExpectUnreadableAndUntouched();
    WriteFileBytes(UserListPath(), Nested(100));
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 1);
}

// Constructs whose text libplist skips whole, holding closing tags. A reader
// that ends them early, or takes what is quoted in them as tags, sees none
// of the nesting libplist builds (and frees recursively).
struct Hider {
    const char *name;
    const char *before, *after;
    bool readWhenShallow;  // a modest file built this way is a list
};
const Hider kHiders[] = {
    {"a DOCTYPE's internal subset", "<!DOCTYPE plist [ ", " ]>", false},
    {"a quoted DOCTYPE identifier", "<!DOCTYPE plist SYSTEM \"", "\">", true},
    {"a processing instruction's quoted value", "<?note a=\"", "\"?>", true},
    // libplist takes only double quotes as quotes.
    {"a processing instruction's single-quoted value", "<?note a='", "'?>", true},
    {"a DOCTYPE whose '[' is single-quoted", "<!DOCTYPE plist '[' ", " ]>", false},
    {"an opening tag's quoted attribute", "<array a=\"", "\"/>", true},
    {"a closing tag's quoted attribute", "<array></array a=\"", "\">", true},
    {"a comment", "<!-- ", " -->", true},
    {"a CDATA section in a string", "<string><![CDATA[", "]]></string>", true},
    {"a comment in a string", "<string>a<!--", "-->b</string>", true},
};

TEST_F(HostileTest, NestingHiddenInSkippedTextIsCountedAsLibplistSeesIt) {
    for (const Hider &hider : kHiders) {
        SCOPED_TRACE(hider.name);
        WriteFileBytes(UserListPath(), NestingBehind(200000, 400, hider.before, hider.after));
        ExpectUnreadableAndUntouched();
        WriteFileBytes(UserListPath(), NestingBehind(100, 10, hider.before, hider.after));
        EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), hider.readWhenShallow ? 1 : 0);
        ResetService();
    }
}

TEST_F(HostileTest, BinaryReferenceBombIsRefused) {
    std::string bomb = ReferenceBomb(40);
    ASSERT_LT(bomb.size(), 200u);
    WriteFileBytes(UserListPath(), bomb);
    ExpectUnreadableAndUntouched();
}

// Few values, each a copy of 4 KiB: 4 GiB once expanded, which any reader
// that copies the strings (the JSON output, an XML write) would need.
TEST_F(HostileTest, BinaryTextBombIsRefused) {
    std::string bomb = SharedTextBomb(1000, 1000, 4096);
    ASSERT_LT(bomb.size(), 7000u);
    WriteFileBytes(UserListPath(), bomb);
    ExpectUnreadableAndUntouched();
}

// Chains of arrays, each held by the innermost array of the next: none lies
// deep in the file's order, yet 60,003 deep for whoever walks the values.
TEST_F(HostileTest, NestingThroughSharedArraysIsRefusedAndTheLimitItselfIsRead) {
    WriteFileBytes(UserListPath(), SharedChains(120, 500));
    ExpectUnreadableAndUntouched();
    WriteFileBytes(UserListPath(), SharedChains(509, 1));  // 512 deep
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 1);
    EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, "/x", 0), 1);
    ResetService();
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 2);
}

TEST_F(HostileTest, BinaryContainerHoldingItselfIsRefused) {
    std::string cycle = ReferenceBomb(3);
    cycle[8 + 3 + 1] = 0;  // the second array's references point back at the root
    cycle[8 + 3 + 2] = 0;
    WriteFileBytes(UserListPath(), cycle);
    ExpectUnreadableAndUntouched();
}

TEST_F(HostileTest, TooManyValuesAreRefused) {
    std::string many;
    many.reserve(4'100'000 * 7);
    for (int i = 0; i < 4'100'000; i++) many += "<true/>";
    WriteFileBytes(UserListPath(), DomainDocument("<array>" + many + "</array>"));
    ExpectUnreadableAndUntouched();
}

TEST_F(HostileTest, OversizedFileIsRefusedUnread) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    ASSERT_EQ(truncate(UserListPath().c_str(), 1LL << 30), 0);  // sparse: 1 GB without the disk use
    ExpectUnreadableAndUntouched();
}

TEST_F(HostileTest, SpecialFilesAtTheDomainPath) {
    const std::string prefs = home_ + "/preferences";
    WriteFileBytes(prefs + "/placeholder", "");

    ASSERT_EQ(mkdir(UserListPath().c_str(), 0700), 0);
    ExpectUnreadableAndUntouched();
    ASSERT_EQ(rmdir(UserListPath().c_str()), 0);

    ASSERT_EQ(mkfifo(UserListPath().c_str(), 0600), 0);  // opening it must not wait for a writer
    ExpectUnreadableAndUntouched();
    ASSERT_EQ(unlink(UserListPath().c_str()), 0);

    ASSERT_EQ(symlink("/dev/zero", UserListPath().c_str()), 0);
    ExpectUnreadableAndUntouched();
    ASSERT_EQ(unlink(UserListPath().c_str()), 0);
}

TEST_F(HostileTest, SymbolicLinkToAValidListIsNotFollowed) {
    const std::string target = root_ + "/elsewhere.plist";
    WriteFileBytes(target, ListDocument(Entry("/a", false)));
    WriteFileBytes(home_ + "/preferences/placeholder", "");
    ASSERT_EQ(symlink(target.c_str(), UserListPath().c_str()), 0);
    std::string original = ReadFileBytes(target);
    ExpectUnreadableAndUntouched();
    EXPECT_EQ(ReadFileBytes(target), original);
}

}  // namespace
