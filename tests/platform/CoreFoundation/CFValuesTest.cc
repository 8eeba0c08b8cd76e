// The value layer the store stands on: strings and their conversions,
// shared constants, containers and reference counting.
#include "PrefsFixture.h"

namespace {

// The bytes reach the call through c_str(), so a row with a NUL in it would be tested only up to
// that NUL.
struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};
void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

class Utf8Strings : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Strings, CreateAcceptsOnlyWellFormedUtf8) {
    CFStringRef s = CFStringCreateWithCString(nullptr, GetParam().bytes.c_str(), kCFStringEncodingUTF8);
    EXPECT_EQ(s != nullptr, GetParam().valid);
    if (s != nullptr) CFRelease(s);
}

// The refused rows each break a different rule. C0 AF spells U+002F in two bytes where one is
// enough, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the
// last code point. E9 announces a three-byte sequence, but the text ends there.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Strings,
    ::testing::Values(Utf8Case{"Ascii", "/Applications/A.app", true}, Utf8Case{"Empty", "", true},
                      Utf8Case{"TwoByte", "caf\xC3\xA9", true}, Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"Truncated", "caf\xC3", false}, Utf8Case{"LoneContinuation", "\x80", false},
                      Utf8Case{"Overlong", "\xC0\xAF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", false}, Utf8Case{"Latin1Byte", "caf\xE9", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CFStringTest, AsciiRefusesBytesAboveSeventyF) {
    CFStringRef ok = CFStringCreateWithCString(nullptr, "Hide", kCFStringEncodingASCII);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(CFEqual(ok, CFSTR("Hide")));
    CFRelease(ok);
    // Nothing is released here because a null result is what passes.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingASCII), nullptr);
}

// The text takes five bytes and its terminating zero a sixth, so a size of 6 is the smallest that
// succeeds.
TEST(CFStringTest, GetCStringNeedsRoomForTextAndZero) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingUTF8);  // 5 bytes
    char buffer[8];
    EXPECT_TRUE(CFStringGetCString(s, buffer, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "caf\xC3\xA9");
    EXPECT_FALSE(CFStringGetCString(s, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(s, buffer, 0, kCFStringEncodingUTF8));
    // Eight bytes are ample, so this refusal can come only from the accented letter, which ASCII
    // lacks.
    EXPECT_FALSE(CFStringGetCString(s, buffer, 8, kCFStringEncodingASCII)) << "not representable";
    // Length counts UTF-16 units, so the two-byte letter adds one: 4, not 5.
    EXPECT_EQ(CFStringGetLength(s), 4);
    CFRelease(s);
}

// A C string ends at its first zero, so a caller would take "/X.app" for the whole text. The
// buffer has room for all twelve bytes, which leaves the embedded NUL as the reason for the
// refusal.
TEST(CFStringTest, TextHoldingANulIsNotConvertedInPart) {
    const UInt8 bytes[] = {'/', 'X', '.', 'a', 'p', 'p', 0, '/', 'm', 'o', 'r', 'e'};
    CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, sizeof bytes, kCFStringEncodingUTF8, false);
    ASSERT_NE(s, nullptr);
    char buffer[64];
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    CFRelease(s);
}

TEST(CFStringTest, Utf16WithByteOrderMarks) {
    const UInt8 le[] = {0xFF, 0xFE, 'O', 0, 'K', 0};
    const UInt8 be[] = {0xFE, 0xFF, 0, 'O', 0, 'K'};
    // After the little-endian mark, 00 D8 reads as 0xD800, a high surrogate with no partner, so no
    // string is made.
    const UInt8 lone[] = {0xFF, 0xFE, 0x00, 0xD8};
    // In this list the arrays decay to pointers and lose their size, so the length 6 is written
    // out below and must fit both.
    for (auto *bytes : {le, be}) {
        CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, 6, kCFStringEncodingUTF16, true);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(CFEqual(s, CFSTR("OK")));
        CFRelease(s);
    }
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, lone, 4, kCFStringEncodingUTF16, true), nullptr);
}

TEST(CFConstantsTest, SharedValuesAreCompareByIdentity) {
    EXPECT_EQ(CFSTR("Path"), CFSTR("Path"));
    EXPECT_NE(kCFBooleanTrue, kCFBooleanFalse);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    const CFStringRef scopes[] = {kCFPreferencesCurrentUser, kCFPreferencesAnyUser, kCFPreferencesCurrentHost,
                                  kCFPreferencesAnyHost};
    // Each pair is compared, so two scopes sharing one pointer would fail wherever i and j differ.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(scopes[i] == scopes[j], i == j);
    // A string that merely spells a constant's name must not pass for the scope itself.
    EXPECT_NE(CFSTR("kCFPreferencesCurrentUser"), kCFPreferencesCurrentUser);
    // Constants are never counted or freed.
    CFIndex live = _CFGetLiveObjectCount();
    CFRelease(CFRetain(CFSTR("Path")));
    // This release has no matching retain, which would be an error on a counted object.
    CFRelease(kCFBooleanTrue);
    EXPECT_EQ(_CFGetLiveObjectCount(), live);
}

TEST(CFContainersTest, ArraysAndDictionariesRetainWhatTheyHold) {
    // The count is taken before anything is created and compared after the last release, so one
    // reference left behind by a container or by the test shows up at the end.
    CFIndex live = _CFGetLiveObjectCount();
    CFStringRef value = CFStringCreateWithCString(nullptr, "/a", kCFStringEncodingUTF8);
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, value);
    CFArrayAppendValue(array, kCFBooleanTrue);
    CFRelease(value);  // the array keeps it alive
    // The copy has its own slots but holds the same values: removing its first element leaves the
    // original with two, and the string stays alive through the original.
    CFMutableArrayRef copy = CFArrayCreateMutableCopy(nullptr, 0, array);
    CFArrayRemoveValueAtIndex(copy, 0);
    EXPECT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(copy, 0), kCFBooleanTrue) << "later elements move down";

    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionaryAddValue(dict, CFSTR("Path"), CFArrayGetValueAtIndex(array, 0));
    CFDictionaryAddValue(dict, CFSTR("Path"), kCFBooleanFalse);  // add keeps the first
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dict, CFSTR("Path")), CFSTR("/a")));
    // This key is built at run time, so the lookup has to match it by its text and not by the
    // pointer of the constant.
    CFStringRef key = CFStringCreateWithCString(nullptr, "Path", kCFStringEncodingUTF8);
    EXPECT_TRUE(CFDictionaryContainsKey(dict, key)) << "keys compare by value";
    CFRelease(key);
    CFRelease(dict);
    CFRelease(copy);
    CFRelease(array);
    EXPECT_EQ(_CFGetLiveObjectCount(), live);
}

#ifdef LOGINNOTICE_CF_ZOMBIES
// The block runs in a child process, which must die with this text on its error output. The first
// release gives up the only reference, so the second has none left to drop. The test exists only
// in builds that define the macro above.
TEST(CFRuntimeDeathTest, OverReleaseAbortsLoudly) {
    EXPECT_DEATH(
        {
            CFStringRef s = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
            CFRelease(s);
            CFRelease(s);
        },
        "over-release");
}
#endif

}  // namespace
