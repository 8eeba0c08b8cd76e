// Desktop entries as the launcher reads them: Exec lines split without a
// shell, field codes dropped, and the entries that must not start.
#include "DesktopEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// A field code that stands alone leaves no word, so "app %U" gives one word, while "--file=%f"
// keeps the text it is attached to. In "%%U" the doubled sign is used up first and the U stays
// plain text. Quotes make a word even when the code inside them is dropped, which is why "%f" in
// quotes still counts as an argument.
TEST(SplitExecLineTest, WordsQuotesAndFieldCodes) {
    const struct {
        const char *exec;
        Words words;
    } cases[] = {
        {"app", {"app"}},
        {"  app   --flag  value ", {"app", "--flag", "value"}},
        {"app %U", {"app"}},
        {"app %f %F %u %d %D %n %N %i %c %k %v %m", {"app"}},
        {"app --file=%f", {"app", "--file="}},
        {"app 100%%", {"app", "100%"}},
        {"app %%U", {"app", "%U"}},
        {"\"/opt/My App/run\" \"two words\"", {"/opt/My App/run", "two words"}},
        {"app \"\"", {"app", ""}},
        {"app \"say \\\"hi\\\"\"", {"app", "say \"hi\""}},
        {"app \"\\$HOME \\`x\\` \\\\\"", {"app", "$HOME `x` \\"}},
        {"app \"%f\" \"50%%\"", {"app", "", "50%"}},  // codes count inside quotes too
        {"app a\"b c\"d", {"app", "ab cd"}},         // quotes join with what touches them
        {"app $HOME ~ ; | > *", {"app", "$HOME", "~", ";", "|", ">", "*"}},  // no shell meaning
        {"-app -x", {"-app", "-x"}},
    };
    for (const auto &c : cases) {
        Words words;
        EXPECT_EQ(SplitExecLine(c.exec, &words), "") << c.exec;
        EXPECT_EQ(words, c.words) << c.exec;
    }
}

// In the second row the backslash escapes the last quote, so the quoted part never ends. The last
// row has both an open quote and a lone percent sign, and the percent sign is the problem that
// must be reported.
TEST(SplitExecLineTest, BrokenLinesSayWhy) {
    const struct {
        const char *exec;
        const char *problem;
    } cases[] = {
        {"app \"open", "quote that is not closed"},
        {"app \"ends in backslash\\\"", "quote that is not closed"},
        {"app %x", "unknown field code %x"},
        {"app %", "lone '%'"},
        {"app \"%q\"", "unknown field code %q"},
        {"app \"%", "lone '%'"},
    };
    for (const auto &c : cases) {
        Words words;
        // Looks for a part of the message, so the wording around it can change without breaking
        // the test.
        EXPECT_NE(SplitExecLine(c.exec, &words).find(c.problem), std::string::npos) << c.exec;
    }
}

TEST(UnescapeDesktopValueTest, StringEscapes) {
    EXPECT_EQ(UnescapeDesktopValue("a\\sb\\tc\\nd\\re\\\\f"), "a b\tc\nd\re\\f");
    // Escapes that belong to the Exec quoting pass through for it.
    EXPECT_EQ(UnescapeDesktopValue("\\\" \\$ \\`"), "\\\" \\$ \\`");
    // A backslash at the very end starts no escape and is kept.
    EXPECT_EQ(UnescapeDesktopValue("trailing\\"), "trailing\\");
}

// Gives each test its own folder, removed with everything in it afterwards.
class DesktopEntryFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/desktop-entry-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Each call replaces the same item.desktop, so a loop over a table never sees the previous
    // row's text. Binary mode stores the bytes unchanged, and the temporary stream is closed
    // before the path is returned, so the reader finds the whole file.
    std::string Write(const std::string &text) {
        std::string file = root_ + "/item.desktop";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    std::string root_;
};

// Spaces around the equals sign are accepted, as in the Type line. The second group repeats Exec
// and Path with other values, so a reader that ignored group borders would return those instead.
TEST_F(DesktopEntryFileTest, ReadsTheMainGroupOnly) {
    DesktopEntry entry;
    std::string file = Write(
        "# comment\n"
        "[Desktop Entry]\n"
        "Name=Notes\n"
        "Name[de]=Notizen\n"
        "Type = Application\n"
        "Exec=notes --open\\s\"a b\" %F\n"
        "Path=/srv/notes\n"
        "\n"
        "[Desktop Action New]\n"
        "Exec=other\n"
        "Path=/elsewhere\n");
    ASSERT_EQ(ReadDesktopEntry(file, &entry), "");
    // The \s is turned into a space before the line is split: notes --open "a b" %F then gives
    // three words, and %F is dropped.
    EXPECT_EQ(entry.argv, (Words{"notes", "--open", "a b"}));
    EXPECT_EQ(entry.folder, "/srv/notes");
}

// An empty Exec counts as a missing one, while "%U" is a line that has no word left once the code
// is dropped. A program with a slash must be an absolute path: bin/x and ./x are refused, though a
// bare name such as notes is accepted in the test above.
TEST_F(DesktopEntryFileTest, EntriesThatMustNotStart) {
    const struct {
        const char *text;
        const char *problem;
    } cases[] = {
        {"[Desktop Entry]\nType=Link\nURL=https://example.org\nExec=x\n", "not an application entry"},
        {"[Desktop Entry]\nExec=x\n", "not an application entry"},
        {"[Desktop Entry]\nType=Application\nHidden=true\nExec=x\n", "Hidden=true"},
        {"[Desktop Entry]\nType=Application\nName=x\n", "no Exec line"},
        {"[Desktop Entry]\nType=Application\nExec=\n", "no Exec line"},
        {"[Desktop Entry]\nType=Application\nExec=%U\n", "names no program"},
        {"[Desktop Entry]\nType=Application\nExec=\"x\n", "not closed"},
        {"[Desktop Entry]\nType=Application\nExec=bin/x\n", "relative path"},
        {"[Desktop Entry]\nType=Application\nExec=./x\n", "relative path"},
        {"[Other]\nType=Application\nExec=x\n", "no [Desktop Entry] group"},
        {"Type=Application\nExec=x\n", "no [Desktop Entry] group"},
        {"", "no [Desktop Entry] group"},
    };
    for (const auto &c : cases) {
        DesktopEntry entry;
        std::string problem = ReadDesktopEntry(Write(c.text), &entry);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " gave: " << problem;
        // A refused entry must leave no command behind in the result.
        EXPECT_TRUE(entry.argv.empty()) << c.text;
    }
}

// One entry object is passed to each call in turn, so the argv check also shows that none of the
// four refusals before it filled anything in.
TEST_F(DesktopEntryFileTest, FileThatIsNoEntryFile) {
    DesktopEntry entry;
    EXPECT_NE(ReadDesktopEntry(root_ + "/missing.desktop", &entry), "");
    EXPECT_NE(ReadDesktopEntry(root_, &entry), "");
    std::string fifo = root_ + "/fifo.desktop";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadDesktopEntry(fifo, &entry), "it is not a regular file");  // would block
    // The explicit length keeps the NUL, where a plain literal would end at it: 33 bytes for the
    // first two lines, 14 for Exec=/bin/true, 1 for the NUL and 8 for the rest make 56.
    std::string nul = Write(std::string("[Desktop Entry]\nType=Application\nExec=/bin/true\0 --more\n", 56));
    EXPECT_EQ(ReadDesktopEntry(nul, &entry), "it holds a NUL byte");
    EXPECT_TRUE(entry.argv.empty());
    // 2 << 20 is 2097152 bytes of one comment line. The entry above it is complete, so only the
    // size can be the reason for the refusal.
    std::string big = Write("[Desktop Entry]\nType=Application\nExec=x\n" + std::string(2 << 20, '#'));
    EXPECT_NE(ReadDesktopEntry(big, &entry).find("larger"), std::string::npos);
}

// Links to files that look regular or endless: each is refused with a
// reason, never thrown out of the reader and never read without end.
TEST_F(DesktopEntryFileTest, LinksToSpecialFilesAreRefused) {
    const struct {
        const char *name;
        const char *target;
        const char *problem;
    } cases[] = {
        // A regular file by its mode, with size 0, whose first read fails.
        {"mem.desktop", "/proc/self/mem", "it cannot be read (Input/output error)"},
        {"zero.desktop", "/dev/zero", "it is not a regular file"},
        {"tty.desktop", "/dev/tty", ""},  // opening may fail; it must not wait
    };
    for (const auto &c : cases) {
        std::string link = root_ + "/" + c.name;
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        DesktopEntry entry;
        // Declared outside the EXPECT_NO_THROW statement so that the checks after it can read the
        // result.
        std::string problem;
        EXPECT_NO_THROW(problem = ReadDesktopEntry(link, &entry)) << c.name;
        EXPECT_NE(problem, "") << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << " gave: " << problem;
        EXPECT_TRUE(entry.argv.empty()) << c.name;
    }
}
