// A notice's texts cut to their limits: never inside a character, and only
// when they are longer.
#include "NoticeTextLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
    const char *name;
    std::string text;
    size_t limit;
    std::string shown;
};

const std::string kEllipsis = "\u2026";

const CutCase kCutCases[] = {
    {"ShorterStaysWhole", "abc", 4, "abc"},
    {"ExactlyTheLimitStaysWhole", "abcd", 4, "abcd"},
    {"AsciiCutAtTheLimit", "abcdef", 4, "abcd" + kEllipsis},
    // "é" is two bytes: the one that would straddle the limit goes whole.
    {"TwoByteCharacterNotSplit", "abc\u00e9", 4, "abc" + kEllipsis},
    {"ThreeByteCharacterNotSplit", "a\u20acb", 3, "a" + kEllipsis},
    {"FourByteCharacterNotSplit", "ab\U0001F600", 5, "ab" + kEllipsis},
    {"CharacterEndingAtTheLimitKept", "a\u20acbc", 4, "a\u20ac" + kEllipsis},
    // Stray continuation bytes are not a character to keep whole.
    {"StrayContinuationBytesCutAsBytes", std::string("ab") + std::string(6, '\x80'), 5,
     std::string("ab\x80\x80\x80") + kEllipsis},
};

class CutNoticeTextTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutNoticeTextTest, CutsAtACharacterBoundary) {
    const CutCase &c = GetParam();
    EXPECT_EQ(CutNoticeText(c.text, c.limit), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, CutNoticeTextTest, ::testing::ValuesIn(kCutCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
