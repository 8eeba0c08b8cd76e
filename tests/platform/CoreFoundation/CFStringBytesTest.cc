// CFStringGetBytes: a string had whole, NUL characters included, by ranges
// of UTF-16 units.
#include "PrefsFixture.h"

#include <ostream>
#include <string>

namespace {

using std::string_literals::operator""s;

// Two units of measure meet here: range and converted count UTF-16 units, while capacity and the
// size of bytes count UTF-8 bytes. In pair_counts_two_units, the range {1, 3} skips the "a" and
// covers two surrogates and the "z", so converted is 3 while five bytes are written.
struct BytesCase {
    const char *name;
    std::string text;
    CFRange range;
    CFIndex capacity;  // -1: measure only (NULL buffer)
    CFIndex converted;
    std::string bytes;
};

void PrintTo(const BytesCase &c, std::ostream *os) { *os << c.name; }

class StringBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(StringBytes, ConvertsWholeCharactersOfTheRange) {
    const BytesCase &c = GetParam();
    // The length is passed explicitly, so a NUL inside the text does not end it.
    CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(c.text.data()),
                                                 static_cast<CFIndex>(c.text.size()),
                                                 kCFStringEncodingUTF8, false);
    ASSERT_NE(string, nullptr);
    // The filler shows where writing stopped. A row must yield fewer than 16 bytes, because the
    // character just after the output is checked too.
    std::string buffer(16, '#');
    // Starting at -1 makes a call that never sets the count fail, even in rows that expect 0.
    CFIndex used = -1;
    CFIndex converted = CFStringGetBytes(string, c.range, kCFStringEncodingUTF8, '?', false,
                                         c.capacity < 0 ? nullptr : reinterpret_cast<UInt8 *>(buffer.data()),
                                         c.capacity < 0 ? 0 : c.capacity, &used);
    EXPECT_EQ(converted, c.converted);
    EXPECT_EQ(used, static_cast<CFIndex>(c.bytes.size()));
    if (c.capacity >= 0) {
        EXPECT_EQ(buffer.substr(0, static_cast<size_t>(used)), c.bytes);
        EXPECT_EQ(buffer[static_cast<size_t>(used)], '#');  // no terminating zero
    }
    CFRelease(string);
}

// With capacity 3, "ab" takes two bytes and the two-byte character after it no longer fits, so two
// units are converted. A range of {1, 3} over "abc" would end at 4, past the length of 3, and
// converts nothing instead of the "bc" that exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringBytes,
    testing::Values(BytesCase{"whole_with_nul", "/nul\0/evil"s, {0, 10}, 16, 10, "/nul\0/evil"s},
                    BytesCase{"measure_only", "/nul\0/evil"s, {0, 10}, -1, 10, "/nul\0/evil"s},
                    BytesCase{"part_after_nul", "k\0b"s, {1, 2}, 16, 2, "\0b"s},
                    BytesCase{"empty", "", {0, 0}, 16, 0, ""},
                    BytesCase{"multibyte", "\xC3\xA9\xE2\x80\xAE", {0, 2}, 16, 2, "\xC3\xA9\xE2\x80\xAE"},
                    BytesCase{"pair_counts_two_units", "a\xF0\x9F\x98\x80z", {1, 3}, 16, 3,
                              "\xF0\x9F\x98\x80z"},
                    BytesCase{"half_a_pair_is_not_converted", "\xF0\x9F\x98\x80", {0, 1}, 16, 0, ""},
                    BytesCase{"stops_before_a_character_that_does_not_fit", "ab\xC3\xA9", {0, 3}, 3, 2, "ab"},
                    BytesCase{"range_past_the_end", "abc", {1, 3}, 16, 0, ""},
                    BytesCase{"negative_location", "abc", {-1, 1}, 16, 0, ""}),
    [](const testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

TEST(StringBytesEncoding, OnlyUtf8IsSupported) {
    CFIndex used = -1;
    // With a NULL buffer the call only measures, so the zero comes from the encoding and not from
    // a lack of room.
    EXPECT_EQ(CFStringGetBytes(CFSTR("abc"), CFRangeMake(0, 3), kCFStringEncodingUTF16, 0, false, nullptr, 0,
                               &used),
              0);
    EXPECT_EQ(used, 0);
}

}  // namespace
