// The .strings reader over the forms real tables take.
#include "StringsFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Runs ParseStringsFile over three kinds of input: cases with the exact pairs and return value
// each must give, one valid table cut short or with single bits flipped, and faulty files whose
// line and reason are checked. The return value tells whether the whole input was read, while the
// output table keeps the pairs finished before a fault. That is why the tests look into the table
// even after a failed call.
struct Case {
    const char *name;
    std::string bytes;
    bool complete;
    StringsTable expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }


// A character past U+FFFF arrives as two units and stays two: U+1F600 is D83D DE00, written
// little-endian as 3D D8 00 DE after the byte order mark FF FE.
std::string UTF16(const std::u16string &text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        // Braces make a string of exactly these two bytes, zero included; parentheses would mean a
        // repeat count and a fill character.
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// UTF16LoneSurrogate is joined from the text up to the open quote, the unit D800 as the bytes 00
// D8, and the closing quote with its own byte order mark cut off by substr(2). The explicit
// lengths there and in EmbeddedZeroBytes (10 characters and 2 zeros make 12) keep zero bytes at
// which a plain literal would end.
const Case kCases[] = {
    {"EmptyFile", "", true, {}},
    {"OnlyComments", "/* nothing */\n// here\n", true, {}},
    {"Pairs", "\"message\" = \"Hello\";\n\"explanation\" = \"World\";\n", true,
     {{"message", "Hello"}, {"explanation", "World"}}},
    {"NoSpacesAndCrLf", "\"a\"=\"1\";\r\n\"b\"=\"2\";", true, {{"a", "1"}, {"b", "2"}}},
    {"CommentsEverywhere", "/* c */ \"a\" /* c */ = // c\n \"1\" /* c */ ; // end", true, {{"a", "1"}}},
    {"CommentMarkersInsideStrings", "\"a\" = \"/* not */ // a comment\";", true, {{"a", "/* not */ // a comment"}}},
    {"Escapes", R"("k" = "q\" b\\ n\n t\t r\r s\' x\z";)", true, {{"k", "q\" b\\ n\n t\t r\r s' xz"}}},
    {"UnicodeEscapes", R"("k" = "\U00e9\u20AC\UD83D\UDE00";)", true, {{"k", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}},
    {"KeyOnlyIsItsOwnValue", "\"same\";", true, {{"same", "same"}}},
    {"UnquotedKey", "message = \"Hi\";", true, {{"message", "Hi"}}},
    {"LaterPairWins", "\"a\" = \"1\";\n\"a\" = \"2\";", true, {{"a", "2"}}},
    {"RawNewlineInValue", "\"a\" = \"line one\nline two\";", true, {{"a", "line one\nline two"}}},
    {"UTF8WithBOM", "\xEF\xBB\xBF\"a\" = \"\xC3\xA4\";", true, {{"a", "\xC3\xA4"}}},
    {"UTF16LittleEndian", UTF16(u"/* c */\n\"a\" = \"\u00e4\U0001F600\";", false), true,
     {{"a", "\xC3\xA4\xF0\x9F\x98\x80"}}},
    {"UTF16BigEndian", UTF16(u"\"a\" = \"b\";", true), true, {{"a", "b"}}},
    // Faults: what came before them is kept, nothing after.
    {"MissingSemicolon", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", false, {{"a", "1"}}},
    {"MissingEquals", "\"a\" = \"1\";\n\"b\" \"2\";", false, {{"a", "1"}}},
    {"UnterminatedString", "\"a\" = \"1\";\n\"b\" = \"2;", false, {{"a", "1"}}},
    {"UnterminatedComment", "\"a\" = \"1\";\n/* open", false, {{"a", "1"}}},
    {"EscapeAtEnd", "\"a\" = \"1\";\n\"b\" = \"\\", false, {{"a", "1"}}},
    {"ShortUnicodeEscape", "\"a\" = \"1\";\n\"b\" = \"\\U12\";", false, {{"a", "1"}}},
    {"LoneHighSurrogateEscape", "\"a\" = \"1\";\n\"b\" = \"\\UD83D x\";", false, {{"a", "1"}}},
    {"LoneLowSurrogateEscape", "\"b\" = \"\\UDE00\";", false, {}},
    {"InvalidUTF8", "\"a\" = \"1\";\n\"b\" = \"\xFF\";", false, {{"a", "1"}}},
    {"OverlongUTF8", "\"a\" = \"\xC0\xAF\";", false, {}},
    {"UTF16OddLength", UTF16(u"\"a\" = \"1\";", false) + "x", false, {{"a", "1"}}},
    {"UTF16LoneSurrogate", UTF16(u"\"a\" = \"1\";\"b\" = \"", false) + std::string("\x00\xD8", 2) + UTF16(u"\";", false).substr(2),
     false, {{"a", "1"}}},
    {"GarbageInsteadOfKey", "\"a\" = \"1\";\n= \"2\";", false, {{"a", "1"}}},
    {"ValueMissing", "\"a\" = ;", false, {}},
    {"EmbeddedZeroBytes", std::string("\"a\" = \"1\";\0\0", 12), false, {{"a", "1"}}},
};

class StringsFileTest : public ::testing::TestWithParam<Case> {};

TEST_P(StringsFileTest, ReadsPairsUpToAnyFault) {
    const Case &c = GetParam();
    StringsTable table;
    EXPECT_EQ(ParseStringsFile(c.bytes, &table), c.complete);
    EXPECT_EQ(table, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, StringsFileTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every value the reader returns becomes a string object, which must hold
// well-formed UTF-8.
bool IsUTF8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        // Where char is signed, 0xC3 would be negative and pass for ASCII below.
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so 2. Continuation
        // bytes (0x80 to 0xBF) and 0xF8 upwards fit no pattern and give 0.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A length of 0 must stop here, or i would not move on; the second test keeps s[i + k]
        // inside the string.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

const std::string kValidTable =
    "\xEF\xBB\xBF/* The alert. */\n\"message\" = \"Caf\xC3\xA9 \\\"quoted\\\"\";\n"
    "// a line comment\nexplanation = \"Line\\nbreak \\U00e9\\UD83D\\UDE00\";\n\"same\";\n";

TEST(StringsFileDamage, EveryTruncationGivesPairsOfTheWholeFile) {
    StringsTable whole;
    ASSERT_TRUE(ParseStringsFile(kValidTable, &whole));
    ASSERT_EQ(whole.size(), 3u);
    for (size_t n = 0; n <= kValidTable.size(); ++n) {
        StringsTable part;
        // The result is not checked, since a cut right after a ';' leaves a complete, shorter
        // file. What counts is that a cut inside a value yields no pair rather than a short value.
        ParseStringsFile(kValidTable.substr(0, n), &part);
        for (const auto &[key, value] : part) {
            auto found = whole.find(key);
            ASSERT_NE(found, whole.end()) << "cut at " << n << ": invented key " << key;
            EXPECT_EQ(found->second, value) << "cut at " << n << ": truncated value for " << key;
        }
    }
}

TEST(StringsFileDamage, EveryBitFlipGivesWellFormedText) {
    for (size_t i = 0; i < kValidTable.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = kValidTable;
            damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
            StringsTable table;
            // Either result will do: flipping bit 0 turns 'C' into 'B' and the file stays valid,
            // while flipping bit 7 of an ASCII letter in a value breaks the UTF-8, which must not
            // reach the table.
            ParseStringsFile(damaged, &table);
            for (const auto &[key, value] : table) {
                ASSERT_TRUE(IsUTF8(key) && IsUTF8(value)) << "byte " << i << " bit " << bit;
            }
        }
    }
}

}  // namespace

namespace {

// The first fault of a file, with its line, as the bundle check names it.
TEST(StringsFileFault, NamesTheLineAndWhatIsWrong) {
    const struct {
        const char *name;
        std::string bytes;
        int line;
        const char *reason;  // the start of the phrase
    } cases[] = {
        {"UnescapedQuote", "\"a\" = \"1\";\n\"message\" = \"Say \"hi\" now\";\n", 2, "missing ';' after the value"},
        {"MissingSemicolon", "\"a\" = \"1\"\n\"b\" = \"2\";\n", 2, "missing ';' after the value"},
        {"MissingSemicolonAtEnd", "\"a\" = \"1\"\n", 2, "missing ';' after the value at the end"},
        {"MissingEquals", "\n\n\"a\" \"1\";", 3, "missing '=' or ';' after the key"},
        {"Latin1", "\"a\" = \"1\";\n\"b\" = \"Gr\xFC\xDF" "e\";\n", 2, "bytes that are not UTF-8"},
        {"Latin1AfterASyntaxError", "\"a\" = \"1\"\n\"b\" = \"\xFC\";\n", 2, "missing ';' after the value"},
        {"UnterminatedComment", "\"a\" = \"1\";\n\n/* open\n\"b\" = \"2\";\n", 3, "unterminated comment"},
        {"UnterminatedString", "\"a\" = \"1\";\n\"b\" = \"2;\n\n", 2, "unterminated string"},
        {"GarbageKey", "\"a\" = \"1\";\n= \"2\";", 2, "syntax error: expected a quoted key"},
        {"GarbageValue", "\"a\" = ;", 1, "syntax error: expected a quoted value"},
        {"BadUnicodeEscape", "\n\"b\" = \"\\UZZZZ\";", 2, "a \\U escape"},
    };
    for (const auto &c : cases) {
        StringsTable table;
        StringsFault fault;
        EXPECT_FALSE(ParseStringsFile(c.bytes, &table, &fault)) << c.name;
        EXPECT_EQ(fault.line, c.line) << c.name;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(fault.reason.rfind(c.reason, 0), 0u) << c.name << ": " << fault.reason;
    }
    StringsTable table;
    StringsFault untouched;
    EXPECT_TRUE(ParseStringsFile("\"a\" = \"1\";", &table, &untouched));
    // Lines count from 1, so 0 can stand for no fault, and a successful call leaves it so.
    EXPECT_EQ(untouched.line, 0);
}

}  // namespace
