// Reading the list: the count and the three property selectors.
#include "LoginItems.h"
#include "PrefsFixture.h"

#include <cstring>

namespace {

// Writes small plists at the current user's list path and reads them back through LoginItemsCount
// and LoginItemsGetProperty. A table runs one stored entry per row against a selector, an index
// and a buffer size, while the separate tests cover missing, mistyped, binary, long and replaced
// lists. Where it matters whether the file was parsed at all, a test takes
// _CFPreferencesGetParseCount before the calls and compares it afterwards.
class ReadTest : public PrefsTest {};

TEST_F(ReadTest, CountOfStoredMissingAndMistypedLists) {
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 0) << "no file";
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false) + Entry("/b", true) + Entry("/c", false)));
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 3);
    EXPECT_EQ(LoginItemsCount(kCFPreferencesAnyUser), 0) << "the all-users list is another file";
    WriteFileBytes(UserListPath(), DomainDocument("<string>/a</string>"));
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 0) << "a list that is not an array";
}

struct ReadCase {
    const char *name;
    std::string entry;     // the one entry of the stored list
    unsigned selector;
    CFIndex index;
    int capacity;
    // The call's return value: 0 when the text was delivered, -1 for every kind of refusal.
    int expected;
    std::string text;      // the buffer's text on success
};
// Failure messages then show the row's name; a path of a thousand bytes would bury them.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// PrefsTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class ReadCases : public PrefsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCases, ReadsOneProperty) {
    const ReadCase &c = GetParam();
    WriteFileBytes(UserListPath(), ListDocument(c.entry));
    // The filler makes an untouched buffer recognisable after a failure. At least one byte is
    // allocated, so data() would be usable even for a row with capacity 0.
    std::vector<char> buffer(static_cast<size_t>(std::max(c.capacity, 1)), 'X');
    int result = LoginItemsGetProperty(kCFPreferencesCurrentUser, c.selector, c.index, buffer.data(), c.capacity);
    ASSERT_EQ(result, c.expected);
    if (result == 0) {
        // Building the string from the pointer reads up to the terminator, so this also relies on
        // the call having ended its text.
        EXPECT_EQ(std::string(buffer.data()), c.text);
    } else if (c.selector == kLoginItemHiddenProperty || c.index != 0 ||
               c.selector < 1 || c.selector > 3) {
        // Only a failed path conversion may leave anything in the buffer.
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), 'X'));
    }
}

// One slash and 1022 letters make 1023 bytes, the longest path a 1025-byte buffer takes: a path
// needs two bytes beyond its text. On the small scale, "/abc" (4) fits in 6 bytes and "/abcd" (5)
// does not. The Hide text needs just one more, so "false" (5) fits in 6.
const std::string kLong1023 = "/" + Repeat('p', 1022);
// Its last component is 1023 bytes long, yet Name1024TooLong expects a refusal, because the limit
// applies to the full path the name is cut from.
const std::string kLong1024 = "/" + Repeat('p', 1023);
// 1023 bytes of UTF-8 that end in a two-byte character.
const std::string kLongUtf8 = "/" + Repeat('q', 1020) + "\xC3\xA9";

// After the entry come selector, index, capacity, result and text; selectors 1, 2 and 3 are path,
// name and Hide. A name is the last component with trailing slashes dropped, so "//opt///x//"
// gives "x", but a path of slashes alone comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Selectors, ReadCases,
    ::testing::Values(
        ReadCase{"Path", Entry("/Applications/Example.app", false), 1, 0, 1025, 0, "/Applications/Example.app"},
        ReadCase{"NameOfPath", Entry("/Applications/Example.app", false), 2, 0, 1025, 0, "Example.app"},
        ReadCase{"NameTrailingSlash", Entry("/Applications/Example.app/", false), 2, 0, 1025, 0, "Example.app"},
        ReadCase{"NameWithoutSlash", Entry("Example.app", false), 2, 0, 1025, 0, "Example.app"},
        ReadCase{"NameRunsOfSlashes", Entry("//opt///x//", false), 2, 0, 1025, 0, "x"},
        ReadCase{"NameOfRootSlash", Entry("/", false), 2, 0, 1025, 0, "/"},
        ReadCase{"NameOfSlashesOnly", Entry("///", false), 2, 0, 1025, 0, "///"},
        ReadCase{"NameOfEmptyPath", Entry("", false), 2, 0, 1025, 0, ""},
        ReadCase{"HideFalse", Entry("/a", false), 3, 0, 1025, 0, "false"},
        ReadCase{"HideTrue", Entry("/a", true), 3, 0, 1025, 0, "true"},
        ReadCase{"HideFalseInSixBytes", Entry("/a", false), 3, 0, 6, 0, "false"},
        ReadCase{"HideFalseInFiveBytesRefused", Entry("/a", false), 3, 0, 5, -1, ""},
        ReadCase{"Path1023Fits", Entry(kLong1023, false), 1, 0, 1025, 0, kLong1023},
        ReadCase{"Path1024TooLong", Entry(kLong1024, false), 1, 0, 1025, -1, ""},
        ReadCase{"Utf8Path1023Fits", Entry(kLongUtf8, false), 1, 0, 1025, 0, kLongUtf8},
        ReadCase{"Name1024TooLong", Entry(kLong1024, false), 2, 0, 1025, -1, ""},
        ReadCase{"PathFillsSmallBuffer", Entry("/abc", false), 1, 0, 6, 0, "/abc"},
        ReadCase{"PathOneTooLongForSmallBuffer", Entry("/abcd", false), 1, 0, 6, -1, ""},
        ReadCase{"HideMissing", "<dict><key>Path</key><string>/a</string></dict>", 3, 0, 1025, -1, ""},
        ReadCase{"HideIsString", "<dict><key>Hide</key><string>true</string><key>Path</key><string>/a</string></dict>",
                 3, 0, 1025, -1, ""},
        ReadCase{"HideIsInteger", "<dict><key>Hide</key><integer>1</integer><key>Path</key><string>/a</string></dict>",
                 3, 0, 1025, -1, ""},
        ReadCase{"PathMissing", "<dict><key>Hide</key><true/></dict>", 1, 0, 1025, -1, ""},
        ReadCase{"NameWithPathMissing", "<dict><key>Hide</key><true/></dict>", 2, 0, 1025, -1, ""},
        ReadCase{"PathIsInteger", "<dict><key>Hide</key><true/><key>Path</key><integer>7</integer></dict>", 1, 0,
                 1025, -1, ""},
        ReadCase{"EntryIsString", "<string>/a</string>", 1, 0, 1025, -1, ""},
        ReadCase{"IndexPastEnd", Entry("/a", false), 1, 1, 1025, -1, ""},
        ReadCase{"NegativeIndex", Entry("/a", false), 1, -1, 1025, -1, ""},
        ReadCase{"SelectorZero", Entry("/a", false), 0, 0, 1025, -1, ""},
        ReadCase{"SelectorFour", Entry("/a", false), 4, 0, 1025, -1, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadTest, BadSelectorOrIndexIsRefusedBeforeAnyRead) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    char buffer[kLoginItemBufferSize];
    // Taken after the file is written and before the first call. Nothing has been parsed yet, so
    // even one parse by a refused call would show in the comparison.
    CFIndex parses = _CFPreferencesGetParseCount();
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, 0, 0, buffer, sizeof buffer), -1);
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, 4, 0, buffer, sizeof buffer), -1);
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, 1, -1, buffer, sizeof buffer), -1);
    EXPECT_EQ(_CFPreferencesGetParseCount(), parses);
}

TEST_F(ReadTest, NothingStoredFailsEveryRead) {
    char buffer[kLoginItemBufferSize];
    // With no file there is no entry 0, so selectors that are valid in themselves must fail as
    // well.
    for (unsigned selector = 1; selector <= 3; selector++)
        EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, selector, 0, buffer, sizeof buffer), -1);
}

TEST_F(ReadTest, BinaryListIsRead) {
    WriteFileBytes(UserListPath(), ToBinary(ListDocument(Entry("/opt/One.app", true) + Entry("/opt/Two.app", false))));
    // Proves that the stored file really is binary; otherwise the test could pass by reading XML
    // again.
    ASSERT_EQ(ReadFileBytes(UserListPath()).substr(0, 8), "bplist00");
    char buffer[kLoginItemBufferSize];
    ASSERT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 2);
    // The two reads use different entries and selectors, so mixed-up entries in the binary list
    // would show.
    ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemNameProperty, 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Two.app");
    ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemHiddenProperty, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "true");
}

TEST_F(ReadTest, WalkingALongListParsesTheFileOnce) {
    const int kEntries = 32767;
    std::string body;
    // Room for about 90 bytes an entry spares the string repeated regrowth.
    body.reserve(kEntries * 90);
    for (int i = 0; i < kEntries; i++) body += Entry("/opt/apps/Item" + std::to_string(i) + ".app", i % 2 == 0);
    WriteFileBytes(UserListPath(), ListDocument(body));
    // The baseline precedes the count, so the single parse allowed below is the one the count
    // makes, and the 32767 reads after it must add none.
    CFIndex parses = _CFPreferencesGetParseCount();
    char buffer[kLoginItemBufferSize];
    int n = LoginItemsCount(kCFPreferencesCurrentUser);
    ASSERT_EQ(n, kEntries);
    for (int i = 0; i < n; i++) {
        // ASSERT ends the walk at the first bad entry instead of reporting thousands.
        ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, i, buffer, sizeof buffer), 0);
        ASSERT_EQ(std::string(buffer), "/opt/apps/Item" + std::to_string(i) + ".app");
    }
    EXPECT_EQ(_CFPreferencesGetParseCount() - parses, 1);
}

TEST_F(ReadTest, AChangedFileIsReadAgain) {
    WriteFileBytes(UserListPath(), ListDocument(Entry("/a", false)));
    ASSERT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 1);
    // Another program replaces the file; the next call must see it.
    WriteFileBytes(UserListPath() + ".new", ListDocument(Entry("/a", false) + Entry("/b", false)));
    // rename swaps in a different, complete file under the same path, so the count kept from the
    // call before must not be reused.
    ASSERT_EQ(rename((UserListPath() + ".new").c_str(), UserListPath().c_str()), 0);
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 2);
}

}  // namespace
