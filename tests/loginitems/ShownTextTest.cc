// How stored text is shown on a terminal: unchanged when it is harmless,
// else quoted with C-style escapes; and how messages shorten long paths.
#include "ShownText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <ostream>
#include <string>

namespace {

// Both texts are std::string rather than char pointers, so a case can contain a NUL byte.
struct ShownCase {
    const char *name;
    std::string text;
    std::string shown;
};

// Prints the name in place of the raw text, which holds control bytes.
void PrintTo(const ShownCase &c, std::ostream *os) { *os << c.name; }

class ShownTextTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, ShowsTextAsTheRuleSays) {
    const ShownCase &c = GetParam();
    EXPECT_EQ(ShownText(c.text), c.shown);
    // Comparing the two texts is enough to know the expected answer: the escaped form gains two
    // enclosing quotes and so can't equal its input.
    EXPECT_EQ(NeedsEscaping(c.text), c.shown != c.text);
}

using std::string_literals::operator""s;

// Several cases sit on either side of a range's end: U+202E is escaped and U+202F is not, likewise
// U+2069 and U+206A, and U+009F and U+00A0. Literals such as "\xC2\x9B" "31m" are split because a
// hex escape takes in every hex digit after it. The NUL case needs the s suffix, since a plain
// literal would end at the NUL. A quote inside the text is literal, but a leading one forces
// quoting, so shown text that starts with a quote is always the escaped form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTextTest,
    testing::Values(
        // Unchanged, and so literal.
        ShownCase{"plain", "/Applications/Example.app", "/Applications/Example.app"},
        ShownCase{"empty", "", ""},
        ShownCase{"space and shell characters", "/opt/My App $(x) 'q'.app", "/opt/My App $(x) 'q'.app"},
        ShownCase{"backslash alone is literal", "/a\\n.app", "/a\\n.app"},
        ShownCase{"quote inside", "/a\"b.app", "/a\"b.app"},
        ShownCase{"non-ASCII letters", "/Applications/Ünïcödé.app", "/Applications/Ünïcödé.app"},
        ShownCase{"outside the BMP", "/\xF0\x9F\x98\x80.app", "/\xF0\x9F\x98\x80.app"},
        ShownCase{"left-to-right mark is not an override", "/a\xE2\x80\x8E.app", "/a\xE2\x80\x8E.app"},
        ShownCase{"just past the overrides", "/\xE2\x80\xAF", "/\xE2\x80\xAF"},
        ShownCase{"just past the isolates", "/\xE2\x81\xAA", "/\xE2\x81\xAA"},
        ShownCase{"U+00A0 after the C1 controls", "/\xC2\xA0", "/\xC2\xA0"},
        // Quoted and escaped.
        ShownCase{"newline forging an entry", "/a.app\nLoginItem Index 1:", "\"/a.app\\nLoginItem Index 1:\""},
        ShownCase{"carriage return and tab", "/tmp/e\r\tFull path to App: /x.app",
                  "\"/tmp/e\\r\\tFull path to App: /x.app\""},
        ShownCase{"escape sequence", "/a\x1b[2J.app", "\"/a\\x1b[2J.app\""},
        ShownCase{"NUL", "/nul\0/evil"s, "\"/nul\\x00/evil\""},
        ShownCase{"bell and unit separator", "\x07\x1f", "\"\\x07\\x1f\""},
        ShownCase{"DEL", "/a\x7f", "\"/a\\x7f\""},
        ShownCase{"C1 control U+0080", "/\xC2\x80", "\"/\\u0080\""},
        ShownCase{"C1 CSI U+009B", "/\xC2\x9B" "31m", "\"/\\u009b31m\""},
        ShownCase{"C1 control U+009F", "/\xC2\x9F", "\"/\\u009f\""},
        ShownCase{"LRE U+202A", "\xE2\x80\xAA", "\"\\u202a\""},
        ShownCase{"RLO U+202E", "/tmp/\xE2\x80\xAEppa.exe", "\"/tmp/\\u202eppa.exe\""},
        ShownCase{"LRI U+2066", "\xE2\x81\xA6", "\"\\u2066\""},
        ShownCase{"PDI U+2069", "\xE2\x81\xA9", "\"\\u2069\""},
        ShownCase{"quote and backslash once quoted", "/a\"\\\n", "\"/a\\\"\\\\\\n\""},
        ShownCase{"leading quote", "\"/x.app\"", "\"\\\"/x.app\\\"\""},
        // Bytes that are not UTF-8 show as bytes, never as themselves.
        ShownCase{"stray continuation byte", "/a\x80", "\"/a\\x80\""},
        ShownCase{"raw 8-bit CSI byte", "/a\x9b" "2J", "\"/a\\x9b2J\""},
        ShownCase{"truncated sequence at the end", "/a\xC3", "\"/a\\xc3\""},
        ShownCase{"truncated sequence before text", "/a\xE2\x80z", "\"/a\\xe2\\x80z\""},
        ShownCase{"overlong slash", "/a\xC0\xAF", "\"/a\\xc0\\xaf\""},
        ShownCase{"overlong C1 control", "\xE0\x82\x9B", "\"\\xe0\\x82\\x9b\""},
        ShownCase{"surrogate", "\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},
        ShownCase{"above U+10FFFF", "\xF4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
        ShownCase{"invalid lead byte", "\xFF", "\"\\xff\""}),
    [](const testing::TestParamInfo<ShownCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "space and
        // shell characters" becomes "space_and_shell_characters". Two case names must not become
        // equal after this.
        std::string name;
        for (const char *p = info.param.name; *p != '\0'; p++) {
            // The cast is needed because isalnum is undefined for negative values other than EOF,
            // which a plain char can hold.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// Where the terminal's character set is not UTF-8, the UTF-8 bytes past
// ASCII are its own characters, some of them controls (0x9B is CSI in
// ISO-8859-1): every one is escaped. The C and POSIX locales' ASCII is such
// a set; the commands run in ISO-8859-1 in tests/tools.
class ShownInAsciiTest : public testing::TestWithParam<ShownCase> {
protected:
    // The locale belongs to the whole process, so it is set for each test here and changed back in
    // TearDown.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr); }
    // The other tests expect letters beyond ASCII to be shown unchanged, which needs a UTF-8
    // character set.
    void TearDown() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_P(ShownInAsciiTest, EscapesEveryByteBeyondAscii) {
    const ShownCase &c = GetParam();
    // Stops at once if the locale still counts as UTF-8, since the expected texts below would then
    // be wrong.
    ASSERT_FALSE(LocaleIsUtf8());
    EXPECT_EQ(ShownText(c.text), c.shown);
    EXPECT_EQ(NeedsEscaping(c.text), c.shown != c.text);
    // POSIX is another name for the C locale and must give the same result.
    ASSERT_NE(std::setlocale(LC_CTYPE, "POSIX"), nullptr);
    EXPECT_EQ(ShownText(c.text), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownInAsciiTest,
    testing::Values(
        ShownCase{"plain", "/Applications/Example.app", "/Applications/Example.app"},
        ShownCase{"ASCII control as in UTF-8", "/a\x1b[2J\n", "\"/a\\x1b[2J\\n\""},
        ShownCase{"U+011B whose second byte is CSI", "/opt/\xC4\x9B" "2J\xC4\x9B" "31mRED",
                  "\"/opt/\\xc4\\x9b2J\\xc4\\x9b31mRED\""},
        ShownCase{"letters beyond ASCII", "/\xC3\x9Cn.app", "\"/\\xc3\\x9cn.app\""},
        ShownCase{"C1 control as bytes", "/\xC2\x9B", "\"/\\xc2\\x9b\""},
        ShownCase{"bidirectional override as bytes", "/\xE2\x80\xAE", "\"/\\xe2\\x80\\xae\""},
        ShownCase{"bytes that are not UTF-8 as before", "/a\x9b" "2J", "\"/a\\x9b2J\""},
        ShownCase{"quote and backslash once quoted", "\"/\\\xC3\xA9", "\"\\\"/\\\\\\xc3\\xa9\""}),
    [](const testing::TestParamInfo<ShownCase> &info) {
        // Maps names by the same rule as the suite above, so "U+011B" becomes "U_011B".
        std::string name;
        for (const char *p = info.param.name; *p != '\0'; p++) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(ShownPathTest, ShortPathsAreShownWhole) {
    // 200 bytes still fit without shortening.
    const std::string fits(200, 'a');
    EXPECT_EQ(ShownPath(fits), fits);
    // Being short spares a path the cut but not the escaping.
    EXPECT_EQ(ShownPath("/a\nb"), "\"/a\\nb\"");
}

TEST(ShownPathTest, LongPathsKeepStartAndEndWithTheirLength) {
    // 1 + 150 + 150 gives the 301 bytes reported at the end. Different letters in the two halves
    // show which end each kept part comes from.
    const std::string path = "/" + std::string(150, 'a') + std::string(150, 'z');
    // Each kept part is 96 bytes: the slash with 95 letters, and the last 96 letters. The length
    // is that of the whole path.
    EXPECT_EQ(ShownPath(path), "/" + std::string(95, 'a') + "..." + std::string(96, 'z') + " (301 bytes)");
}

TEST(ShownPathTest, CutsBetweenCharactersNeverInsideOne) {
    // "é" is two bytes; an odd start puts a character across each cut.
    std::string path = "/";
    while (path.size() < 400) path += "\xC3\xA9";
    // The loop stops at 401 bytes, the slash and 200 two-byte characters. Characters start at odd
    // offsets, so a cut after 96 bytes would split the one at offsets 95 and 96, and the start has
    // to be shorter.
    const std::string shown = ShownPath(path);
    // Half a character is not valid UTF-8 and would need escaping, so this check finds a bad cut
    // at either side of the dots.
    EXPECT_FALSE(NeedsEscaping(shown.substr(0, shown.find(" ("))));
    EXPECT_EQ(shown.substr(shown.find(" (")), " (" + std::to_string(path.size()) + " bytes)");
    const size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos);
    // The offset of the dots is the length of the kept start, which may fall below 96 to spare a
    // character but not exceed it.
    EXPECT_LE(dots, 96u);
    // What remains after taking off the start, the three dots and the length note is the kept end,
    // held to the same limit.
    EXPECT_LE(shown.size() - dots - 3 - (" (" + std::to_string(path.size()) + " bytes)").size(), 96u);
}

TEST(ShownPathTest, LongPathsStillEscapeWhatTheyShow) {
    // 3 + 300 + 1 makes 304 bytes, with one control character near each end so that both kept
    // parts need escaping.
    const std::string path = "/x\n" + std::string(300, 'a') + "\x1b";
    // The 96-byte limit counts the path's own bytes, before escaping: 3 + 93 at the start and 95 +
    // 1 at the end. One pair of quotes encloses both parts and the dots, while the length stays
    // outside it.
    EXPECT_EQ(ShownPath(path), "\"/x\\n" + std::string(93, 'a') + "..." + std::string(95, 'a') +
                                   "\\x1b\" (304 bytes)");
}

}  // namespace
