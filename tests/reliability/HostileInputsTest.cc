// Damaged and hostile list files, as tables and as every truncation and bit
// flip of a valid file. None may crash or hang the process. A file the
// service cannot read gives no list and is never overwritten; a damaged file
// that still reads is changed like any other and reads back with the change.
#include "FaultyFileOps.h"
#include "HostilePlists.h"
#include "ListStates.h"
#include "LoginItems.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kAppended[] = "/opt/Appended.app";

// Durability is not under test here and thousands of files are written.
int NoSync(int) { return 0; }

class HostileInputsTest : public ListStateTest {
protected:
    void SetUp() override {
        ListStateTest::SetUp();
        ops_ = *_CFPreferencesGetFileOps();
        ops_.fsync = NoSync;
        _CFPreferencesSetFileOps(&ops_);
    }
    void TearDown() override {
        _CFPreferencesSetFileOps(nullptr);
        ListStateTest::TearDown();
    }

    enum class Outcome { kUnreadable, kChanged };

    // Puts bytes in place, reads every property of every entry, appends,
    // and checks what the service promises either way.
    Outcome Probe(const std::string &bytes) {
        Prepare({"probe", true, false, bytes, {}});
        int count = LoginItemsCount(kCFPreferencesCurrentUser);
        char buffer[kLoginItemBufferSize];
        for (int i = 0; i < count; i++)
            for (unsigned selector = kLoginItemPathProperty; selector <= kLoginItemHiddenProperty; selector++)
                LoginItemsGetProperty(kCFPreferencesCurrentUser, selector, i, buffer, sizeof buffer);
        if (LoginItemsAppend(kCFPreferencesCurrentUser, kAppended, 1) == 0) {
            EXPECT_EQ(ReadFileBytes(UserListPath()), bytes) << "a file that failed a change was overwritten";
            EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
            ResetService();
            return Outcome::kUnreadable;
        }
        std::vector<std::string> after = StoredPaths();
        EXPECT_EQ(after.size(), static_cast<size_t>(count) + 1) << "the changed file does not read back";
        EXPECT_TRUE(!after.empty() && after.back() == kAppended) << "the appended entry is not last";
        return Outcome::kChanged;
    }

    _CFPreferencesFileOps ops_{};
};

std::string ValidXml() {
    return ListDocument(Entry("/Applications/First.app", false) + Entry("/opt/Second.app", true, "<key>Blob</key><data>AAEC</data>"));
}

struct Case {
    const char *name;
    std::string bytes;
};

// Files the service must refuse: no list, every change fails, untouched.
std::vector<Case> UnreadableCases() {
    const std::string xml = ValidXml();
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    std::string nulInString = xml;
    nulInString.insert(nulInString.find("First.app"), std::string("\0", 1));
    std::string nulInKey = xml;
    nulInKey.insert(nulInKey.find("Hide"), std::string("\0", 1));
    std::string badUtf8 = xml;
    badUtf8.replace(badUtf8.find("First"), 5, "\xC3(\xFF\xFE");
    std::string overlong = xml;
    overlong.replace(overlong.find("First"), 1, "\xC0\xAF");
    std::string surrogate = xml;
    surrogate.replace(surrogate.find("First"), 1, "\xED\xA0\x80");
    std::string badKeyUtf8 = xml;
    badKeyUtf8.replace(badKeyUtf8.find("AutoLaunched"), 4, "\xFF\xFF");
    std::string binary = ToBinary(xml);
    return {
        {"Empty", ""},
        {"Whitespace", "   \n\t\n"},
        {"OnlyTheXmlDeclaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
        {"BinaryMagicOnly", "bplist00"},
        {"BinaryTrailerOnly", "bplist00" + std::string(32, '\0')},
        {"XmlRootIsArray", header + "<array><string>/a</string></array></plist>"},
        {"XmlRootIsString", header + "<string>loginwindow</string></plist>"},
        {"XmlRootIsInteger", header + "<integer>7</integer></plist>"},
        {"BinaryRootIsArray", ToBinary(header + "<array><string>/a</string></array></plist>")},
        {"BinaryRootIsString", ToBinary(header + "<string>x</string></plist>")},
        {"NulInAString", nulInString},
        {"NulInAKey", nulInKey},
        {"InvalidUtf8InAString", badUtf8},
        {"OverlongUtf8InAString", overlong},
        {"SurrogateAsUtf8InAString", surrogate},
        {"InvalidUtf8InAKey", badKeyUtf8},
        {"ValueWithoutKey", header + "<dict><array/></dict></plist>"},
        {"UnclosedArray", DomainDocument("<array>" + Entry("/a", false))},
        {"MismatchedTags", DomainDocument("<array>" + Entry("/a", false) + "</dict>")},
        {"UnknownElement", DomainDocument("<array><blob/></array>")},
        {"BinaryWithGarbageOffsetTable", binary.substr(0, binary.size() - 40) + std::string(40, '\xFF')},
        {"BinaryTextBomb", SharedTextBomb(1000, 1000, 4096)},
    };
}

// Malformed XML that libplist reads leniently (a key with no value, text
// after the root, digits or base64 with junk): whichever way the service
// takes such a file, nothing crashes and the promises of either outcome hold.
std::vector<Case> LenientCases() {
    const std::string xml = ValidXml();
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    return {
        {"KeyWithoutValue", header + "<dict><key>AutoLaunchedApplicationDictionary</key></dict></plist>"},
        {"TwoKeysThenAValue", header + "<dict><key>A</key><key>B</key><string>x</string></dict></plist>"},
        {"BadInteger", DomainDocument("<array/><key>N</key><integer>12x</integer>")},
        {"BadData", DomainDocument("<array/><key>D</key><data>!!!!</data>")},
        {"TwoRoots", xml + xml},
        {"TextAfterTheRoot", xml + "trailing text"},
    };
}

// Files the store reads as a list it cannot use: the operation that meets
// the wrong type fails and nothing is overwritten.
std::vector<Case> WrongTypeCases() {
    return {
        {"ListIsAString", DomainDocument("<string>/a</string>")},
        {"ListIsADictionary", DomainDocument("<dict><key>Path</key><string>/a</string></dict>")},
        {"ListIsAnInteger", DomainDocument("<integer>3</integer>")},
        {"ListIsData", DomainDocument("<data>AAEC</data>")},
        {"BinaryListIsAString", ToBinary(DomainDocument("<string>/a</string>"))},
    };
}

TEST_F(HostileInputsTest, UnreadableFilesGiveNoListAndAreNeverOverwritten) {
    for (const Case &c : UnreadableCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Probe(c.bytes), Outcome::kUnreadable);
        Prepare({c.name, true, false, c.bytes, {}});
        EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 0);
        EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 0);
        EXPECT_EQ(ReadFileBytes(UserListPath()), c.bytes);
    }
}

TEST_F(HostileInputsTest, LenientlyReadFilesKeepThePromisesOfWhatTheyReadAs) {
    for (const Case &c : LenientCases()) {
        SCOPED_TRACE(c.name);
        Probe(c.bytes);
    }
}

TEST_F(HostileInputsTest, AListOfTheWrongTypeFailsEveryOperationAndStaysAsItIs) {
    char buffer[kLoginItemBufferSize];
    for (const Case &c : WrongTypeCases()) {
        SCOPED_TRACE(c.name);
        Prepare({c.name, true, false, c.bytes, {}});
        EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer, sizeof buffer), -1);
        EXPECT_EQ(LoginItemsAppend(kCFPreferencesCurrentUser, kAppended, 0), 0);
        EXPECT_EQ(LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0), 0);
        EXPECT_EQ(ReadFileBytes(UserListPath()), c.bytes);
        EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{});
    }
}

TEST_F(HostileInputsTest, EntriesOfTheWrongTypeFailTheReadsThatMeetThem) {
    const std::string doc = ListDocument(
        "<string>/not/a/dictionary</string>\n"
        "<dict><key>Path</key><integer>5</integer><key>Hide</key><string>yes</string></dict>\n"
        "<dict><key>Name</key><string>no path, no hide</string></dict>\n" +
        Entry("/fine", true));
    Prepare({"WrongEntries", true, true, doc, {}});
    char buffer[kLoginItemBufferSize];
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 4);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        for (unsigned selector = kLoginItemPathProperty; selector <= kLoginItemHiddenProperty; selector++)
            EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, selector, i, buffer, sizeof buffer), -1);
    }
    ASSERT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemNameProperty, 3, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "fine");
}

// A key given twice: the last one counts, and the change writes it once.
TEST_F(HostileInputsTest, ARepeatedKeyReadsAsItsLastValue) {
    const std::string lists[] = {"<array>" + Entry("/first/list", false) + "</array>",
                                 "<array>" + Entry("/second/list", false) + Entry("/second/two", true) + "</array>"};
    std::string doc = DomainDocument(lists[0]);
    doc.insert(doc.find("</dict>\n</plist>"), "<key>AutoLaunchedApplicationDictionary</key>" + lists[1]);
    Prepare({"RepeatedKey", true, true, doc, {}});
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"/second/list", "/second/two"}));
    EXPECT_EQ(Probe(doc), Outcome::kChanged);
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"/second/list", "/second/two", kAppended}));
}

TEST_F(HostileInputsTest, EveryTruncationOfAValidFile) {
    const std::string xml = ValidXml();
    const std::string binary = ToBinary(xml);
    // The root dictionary closes here; any shorter XML text is not a plist.
    const size_t xmlComplete = xml.find("</dict>\n</plist>") + 7;
    for (size_t length = 0; length < xml.size(); length++) {
        SCOPED_TRACE("XML cut to " + std::to_string(length) + " bytes");
        Outcome outcome = Probe(xml.substr(0, length));
        EXPECT_TRUE(length >= xmlComplete || outcome == Outcome::kUnreadable);
        if (HasFailure()) return;
    }
    for (size_t length = 0; length < binary.size(); length++) {
        SCOPED_TRACE("binary cut to " + std::to_string(length) + " bytes");
        EXPECT_EQ(Probe(binary.substr(0, length)), Outcome::kUnreadable);
        if (HasFailure()) return;
    }
    printf("  %zu truncations of an XML file, %zu of a binary one\n", xml.size(), binary.size());
}

TEST_F(HostileInputsTest, EveryBitFlipOfABinaryFileAndOneFlipPerByteOfAnXmlFile) {
    const std::string binary = ToBinary(ValidXml());
    int unreadable = 0, changed = 0;
    for (size_t bit = 0; bit < binary.size() * 8; bit++) {
        SCOPED_TRACE("binary, bit " + std::to_string(bit) + " flipped");
        std::string flipped = binary;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        (Probe(flipped) == Outcome::kUnreadable ? unreadable : changed)++;
        if (HasFailure()) return;
    }
    const std::string xml = ValidXml();
    for (size_t at = 0; at < xml.size(); at++) {
        SCOPED_TRACE("XML, byte " + std::to_string(at) + " flipped");
        std::string flipped = xml;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        (Probe(flipped) == Outcome::kUnreadable ? unreadable : changed)++;
        if (HasFailure()) return;
    }
    printf("  %zu bit flips: %d files refused and left alone, %d read and changed\n", binary.size() * 8 + xml.size(),
           unreadable, changed);
    // Both kinds happen, or the probe is not seeing what it should.
    EXPECT_GT(unreadable, 0);
    EXPECT_GT(changed, 0);
}

// Found by fuzzing: a binary file that made libplist abort the process
// (a dictionary key that was not a string). Read or refused, it must not.
TEST_F(HostileInputsTest, BinaryFileThatOnceAbortedTheProcess) {
    const std::string path = std::string(LOGINNOTICE_SOURCE_DIR) + "/fuzz/corpus/domain/regression-libplist-abort.bin";
    const std::string bytes = ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    Probe(bytes);
}

}  // namespace
