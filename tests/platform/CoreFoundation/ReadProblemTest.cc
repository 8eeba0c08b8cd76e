// Why a file gives no values, from the codec's limits up to the service's
// private call: a damaged or hostile file must be told apart from an absent
// one, and by the limit it meets.
#include "HostilePlists.h"
#include "PlistCodec.h"
#include "PrefsFixture.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
        // Arrays reached again through a shared reference nest as deep as
        // every reader that walks them sees them: 3 + chains × length.
        CodecCase{"SharedChains512Deep", [] { return SharedChains(509, 1); }, Problem::kNone},
        CodecCase{"SharedChains513Deep", [] { return SharedChains(510, 1); }, Problem::kPastDepth},
        CodecCase{"SharedChainsOf254Twice", [] { return SharedChains(2, 254); }, Problem::kNone},
        CodecCase{"SharedChainsOf300Twice", [] { return SharedChains(2, 300); }, Problem::kPastDepth},
        CodecCase{"SharedChains60003Deep", [] { return SharedChains(120, 500); }, Problem::kPastDepth},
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

// The deepest level of arrays and dictionaries in value (0 for a scalar),
// every shared value walked once for each place it is held.
unsigned ExpandedDepth(CFTypeRef value) {
    unsigned deepest = 0;
    std::vector<std::pair<CFTypeRef, unsigned>> pending{{value, 0}};
    while (!pending.empty()) {
        auto [at, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (CFGetTypeID(at) == CFArrayGetTypeID()) {
            for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(at)); i++)
                pending.push_back({CFArrayGetValueAtIndex(static_cast<CFArrayRef>(at), i), depth + 1});
        } else if (CFGetTypeID(at) == CFDictionaryGetTypeID()) {
            auto dictionary = static_cast<CFDictionaryRef>(at);
            std::vector<const void *> values(static_cast<size_t>(CFDictionaryGetCount(dictionary)));
            CFDictionaryGetKeysAndValues(dictionary, nullptr, values.data());
            for (const void *item : values) pending.push_back({item, depth + 1});
        }
    }
    return deepest;
}

// Arrays that a binary file shares nest, for whoever reads the values (the
// JSON output, a write, a comparison), as deep as every place they are held
// puts them: past the limit, the list is refused as if written out in full.
TEST_F(ReadProblemTest, NestingThroughSharedArraysCountsAsExpanded) {
    const struct {
        const char *name;
        std::string bytes;
        const char *expected;
    } cases[] = {
        {"512Deep", SharedChains(509, 1), "(none)"},
        {"513Deep", SharedChains(510, 1), "it is past the limit of 512 nested containers"},
        {"TwoChainsOf300", SharedChains(2, 300), "it is past the limit of 512 nested containers"},
        {"60003Deep", SharedChains(120, 500), "it is past the limit of 512 nested containers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.bytes);
        CFPropertyListRef list = CFPreferencesCopyValue(CFSTR("AutoLaunchedApplicationDictionary"),
                                                        CFSTR("loginwindow"), kCFPreferencesCurrentUser,
                                                        kCFPreferencesAnyHost);
        EXPECT_EQ(Problem(), c.expected);
        if (std::string(c.expected) != "(none)") {
            EXPECT_EQ(list, nullptr);
            if (list != nullptr) CFRelease(list);
            continue;
        }
        ASSERT_NE(list, nullptr);
        // The list is 1 deep in the domain.
        EXPECT_EQ(ExpandedDepth(list) + 1, 512u);
        CFRelease(list);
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
