// Why a file gives no values, from the codec's limits up to the service's
// private call: a damaged or hostile file must be told apart from an absent
// one, and by the limit it meets.
#include "HostilePlists.h"
#include "PlistCodec.h"
#include "PrefsFixture.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <cerrno>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plistguard::Problem;

std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; i++) open += "<array>", close += "</array>";
    return DomainDocument(open + close);
}

std::string ManyValues(size_t n) {
    std::string values;
    values.reserve(n * 7);
    for (size_t i = 0; i < n; i++) values += "<true/>";
    return DomainDocument("<array>" + values + "</array>");
}

// n binary arrays, each holding the next once: n levels deep.
std::string BinaryChain(int n) {
    std::string xml = Nested(n);
    return ToBinary(xml);
}

struct CodecCase {
    const char *name;
    std::string (*make)();
    Problem expected;
};
void PrintTo(const CodecCase &c, std::ostream *os) { *os << c.name; }

class CodecProblemTest : public PrefsTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(CodecProblemTest, SaysWhichLimitOrThatTheBytesAreDamaged) {
    const std::string bytes = GetParam().make();
    Problem problem = Problem::kDamaged;
    CFPropertyListRef root = plistcodec::CreateFromBytes(bytes, true, nullptr, &problem);
    EXPECT_EQ(root != nullptr, GetParam().expected == Problem::kNone);
    EXPECT_EQ(static_cast<int>(problem), static_cast<int>(GetParam().expected))
        << plistguard::Describe(problem);
    if (root != nullptr) CFRelease(root);
}

constexpr size_t kMiB = 1u << 20;

INSTANTIATE_TEST_SUITE_P(
    Files, CodecProblemTest,
    ::testing::Values(
        CodecCase{"ValidXml", [] { return ListDocument(Entry("/a", false)); }, Problem::kNone},
        CodecCase{"ValidBinary", [] { return ToBinary(ListDocument(Entry("/a", false))); }, Problem::kNone},
        CodecCase{"Empty", [] { return std::string(); }, Problem::kDamaged},
        CodecCase{"NotAPlist", [] { return std::string("not a plist"); }, Problem::kDamaged},
        CodecCase{"CutOffXml",
                  [] {
                      std::string xml = ListDocument(Entry("/a", false));
                      return xml.substr(0, xml.size() / 2);
                  },
                  Problem::kDamaged},
        CodecCase{"CutOffBinary",
                  [] {
                      std::string binary = ToBinary(ListDocument(Entry("/a", false)));
                      return binary.substr(0, binary.size() - 1);
                  },
                  Problem::kDamaged},
        CodecCase{"InvalidUtf8", [] { return ListDocument(Entry("/\xC3(\xFF.app", false)); }, Problem::kDamaged},
        CodecCase{"RootIsAnArray",
                  [] {
                      return std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
                  },
                  Problem::kDamaged},
        CodecCase{"BinaryContainerHoldingItself",
                  [] {
                      std::string cycle = ReferenceBomb(3);
                      cycle[8 + 3 + 1] = 0;  // the second array points back at the root
                      cycle[8 + 3 + 2] = 0;
                      return cycle;
                  },
                  Problem::kDamaged},
        CodecCase{"PastTheFileSize", [] { return ListDocument(Entry(std::string(64 * kMiB, 'x'), false)); },
                  Problem::kPastFileSize},
        CodecCase{"XmlNested511Deep", [] { return Nested(511); }, Problem::kNone},
        CodecCase{"XmlNested600Deep", [] { return Nested(600); }, Problem::kPastDepth},
        CodecCase{"BinaryNested600Deep", [] { return BinaryChain(600); }, Problem::kPastDepth},
        CodecCase{"XmlOf4100000Values", [] { return ManyValues(4'100'000); }, Problem::kPastValues},
        CodecCase{"ReferenceBombOf2To40Values", [] { return ReferenceBomb(41); }, Problem::kPastValues},
        // 4 KiB referred to a million times: far below the count of values,
        // 4 GiB once expanded.
        CodecCase{"ThousandTimesThousandCopiesOf4KiB", [] { return SharedTextBomb(1000, 1000, 4096); },
                  Problem::kPastExpandedText},
        CodecCase{"63CopiesOf1MiB", [] { return SharedTextBomb(1, 63, kMiB); }, Problem::kNone},
        CodecCase{"65CopiesOf1MiB", [] { return SharedTextBomb(1, 65, kMiB); }, Problem::kPastExpandedText},
        // UTF-16 text counts at its UTF-8 size: 1 Mi euro signs are 3 MiB,
        // 1 Mi e-acutes 2 MiB.
        CodecCase{"21CopiesOf1MiEuroSigns", [] { return SharedTextBomb(1, 21, kMiB, u'\u20AC'); }, Problem::kNone},
        CodecCase{"22CopiesOf1MiEuroSigns", [] { return SharedTextBomb(1, 22, kMiB, u'\u20AC'); },
                  Problem::kPastExpandedText},
        CodecCase{"31CopiesOf1MiEAcutes", [] { return SharedTextBomb(1, 31, kMiB, u'\u00E9'); }, Problem::kNone},
        CodecCase{"33CopiesOf1MiEAcutes", [] { return SharedTextBomb(1, 33, kMiB, u'\u00E9'); },
                  Problem::kPastExpandedText}),
    [](const ::testing::TestParamInfo<CodecCase> &info) { return std::string(info.param.name); });

// The service's private call, over real files at the domain path.
class ReadProblemTest : public PrefsTest {
protected:
    // The phrase for the current user's domain, or "(none)".
    static std::string Problem() {
        CFStringRef problem =
            _CFPreferencesCopyReadProblem(CFSTR("loginwindow"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        if (problem == nullptr) return "(none)";
        char text[256];
        std::string result = CFStringGetCString(problem, text, sizeof text, kCFStringEncodingUTF8) ? text : "?";
        CFRelease(problem);
        return result;
    }

    void Put(const std::string &bytes) {
        ResetService();
        WriteFileBytes(UserListPath(), bytes);
    }
};

TEST_F(ReadProblemTest, TheFilesContentsSayWhyTheyGiveNoValues) {
    const struct {
        const char *name;
        std::string bytes;
        const char *expected;
    } cases[] = {
        {"Valid", ListDocument(Entry("/a", false)), "(none)"},
        {"Damaged", "<?xml version=\"1.0\"?><plist><dict><key>A", "it is damaged"},
        {"TooDeep", Nested(600), "it is past the limit of 512 nested containers"},
        {"ReferenceBomb", ReferenceBomb(41), "it is past the limit of 4 million values"},
        {"TextBomb", SharedTextBomb(1000, 1000, 4096), "it is past the limit of 64 MiB of text once expanded"},
        {"ValidAgain", ToBinary(ListDocument(Entry("/a", false))), "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.bytes);
        EXPECT_EQ(Problem(), c.expected);
    }
}

TEST_F(ReadProblemTest, AFileReplacedOrRemovedIsToldAfresh) {
    Put("damaged");
    EXPECT_EQ(Problem(), "it is damaged");
    // Another process puts a good list in place: the same process is told.
    WriteFileBytes(UserListPath() + ".new", ListDocument(Entry("/a", false)));
    ASSERT_EQ(rename((UserListPath() + ".new").c_str(), UserListPath().c_str()), 0);
    EXPECT_EQ(Problem(), "(none)");
    ASSERT_EQ(unlink(UserListPath().c_str()), 0);
    EXPECT_EQ(Problem(), "(none)");
}

TEST_F(ReadProblemTest, WhatIsAtThePathSaysWhyItIsNotRead) {
    EXPECT_EQ(Problem(), "(none)") << "nothing there";

    Put(ListDocument(Entry("/a", false)));
    ASSERT_EQ(truncate(UserListPath().c_str(), 1LL << 30), 0);  // sparse
    EXPECT_EQ(Problem(), "it is past the limit of 64 MiB");
    ASSERT_EQ(unlink(UserListPath().c_str()), 0);

    ResetService();
    ASSERT_EQ(mkdir(UserListPath().c_str(), 0700), 0);
    EXPECT_EQ(Problem(), "it is a folder, not a file");
    ASSERT_EQ(rmdir(UserListPath().c_str()), 0);

    ResetService();
    ASSERT_EQ(mkfifo(UserListPath().c_str(), 0600), 0);
    EXPECT_EQ(Problem(), "it is not a regular file");
    ASSERT_EQ(unlink(UserListPath().c_str()), 0);

    ResetService();
    WriteFileBytes(root_ + "/elsewhere.plist", ListDocument(Entry("/a", false)));
    ASSERT_EQ(symlink((root_ + "/elsewhere.plist").c_str(), UserListPath().c_str()), 0);
    EXPECT_EQ(Problem(), "it is a symbolic link, which is not followed");
}

// Failing calls stand in for a file this user may not read (root reads any)
// and for a disk that fails.
int DenyOpen(int, const char *, int, mode_t) {
    errno = EACCES;
    return -1;
}
ssize_t FailRead(int, void *, size_t) {
    errno = EIO;
    return -1;
}

TEST_F(ReadProblemTest, ASystemErrorIsGivenAsItsText) {
    Put(ListDocument(Entry("/a", false)));
    const struct {
        const char *name;
        void (*fault)(_CFPreferencesFileOps &);
        const char *expected;
    } cases[] = {
        {"OpenDenied", [](_CFPreferencesFileOps &ops) { ops.openat = DenyOpen; }, "Permission denied"},
        {"ReadFails", [](_CFPreferencesFileOps &ops) { ops.read = FailRead; }, "Input/output error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        _CFPreferencesFileOps ops = *_CFPreferencesGetFileOps();
        c.fault(ops);
        ResetService();
        _CFPreferencesSetFileOps(&ops);
        std::string problem = Problem();
        _CFPreferencesSetFileOps(nullptr);
        EXPECT_EQ(problem, c.expected);
    }
}

TEST_F(ReadProblemTest, AScopeThatIsNoneOfTheFourGivesNone) {
    Put("damaged");
    EXPECT_EQ(_CFPreferencesCopyReadProblem(CFSTR("loginwindow"), CFSTR("someone"), kCFPreferencesAnyHost), nullptr);
    EXPECT_EQ(_CFPreferencesCopyReadProblem(CFSTR("../x"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost),
              nullptr);
}

}  // namespace
