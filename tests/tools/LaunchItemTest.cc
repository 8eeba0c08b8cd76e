// What the launcher makes of each kind of item, over real files and folders.
#include "LaunchItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

namespace {

// The text is the same wherever it is used; the mode passed to Write decides whether the file can
// be run.
const char kScript[] = "#!/bin/sh\nexit 0\n";

// The argument is raw XML placed inside the dictionary, so a test can leave the executable key out
// or give it a value of the wrong type.
std::string InfoPlist(const std::string &executableEntry) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>org.example.Item</string>" +
           executableEntry + "</dict></plist>\n";
}

class LaunchItemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/launch-item-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the parent folders first, since bundles are nested. The mode is set with chmod after
    // writing because the mode of a newly created file is narrowed by the umask.
    std::string Write(const std::string &relative, const std::string &text, mode_t mode = 0644) {
        std::string file = root_ + "/" + relative;
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        chmod(file.c_str(), mode);
        return file;
    }

    // An application bundle whose Info.plist holds executableEntry.
    std::string Bundle(const std::string &name, const std::string &executableEntry) {
        // Writes the Info.plist alone. The program under Contents/MacOS is up to the test, which
        // is how Gone.app comes to name a file that is not there.
        Write(name + "/Contents/Info.plist", InfoPlist(executableEntry));
        return root_ + "/" + name;
    }

    std::string root_;
};

// A folder with an Info.plist starts as a bundle even without the .app ending. The space in "Tool
// Main" must not split the program into two arguments, and the script whose name starts with a
// dash is passed by its full path, so it cannot look like an option.
TEST_F(LaunchItemTest, KindsThatStart) {
    std::string app = Bundle("Tool.app", "<key>CFBundleExecutable</key><string>Tool Main</string>");
    Write("Tool.app/Contents/MacOS/Tool Main", kScript, 0755);
    std::string plain = Bundle("plain folder", "<key>CFBundleExecutable</key><string>run</string>");
    Write("plain folder/Contents/MacOS/run", kScript, 0755);
    std::string script = Write("bin/-starts with dash", kScript, 0755);
    std::string entry = Write("notes.desktop",
                              "[Desktop Entry]\nType=Application\nExec=notes \"a b\" %U\nPath=/srv\n");
    // The expected values are program, argv and folder, in that order. The path is used as given:
    // a trailing slash shows up as "//Contents", which Linux resolves to the same file.
    const struct {
        std::string path;
        LaunchCommand expected;
    } cases[] = {
        {app, {app + "/Contents/MacOS/Tool Main", {app + "/Contents/MacOS/Tool Main"}, ""}},
        {app + "/", {app + "//Contents/MacOS/Tool Main", {app + "//Contents/MacOS/Tool Main"}, ""}},
        {plain, {plain + "/Contents/MacOS/run", {plain + "/Contents/MacOS/run"}, ""}},
        {script, {script, {script}, ""}},
        {entry, {"notes", {"notes", "a b"}, "/srv"}},
    };
    for (const auto &c : cases) {
        LaunchCommand command;
        // Stops at a refused item, since the fields compared below would say nothing then.
        ASSERT_EQ(ResolveLaunchItem(c.path, &command), "") << c.path;
        EXPECT_EQ(command.program, c.expected.program) << c.path;
        EXPECT_EQ(command.argv, c.expected.argv) << c.path;
        EXPECT_EQ(command.folder, c.expected.folder) << c.path;
    }
}

// Each item is broken in one way, so that the message can be tied to its cause.
TEST_F(LaunchItemTest, KindsThatAreSkippedSayWhy) {
    // Has a program in the usual place but no Info.plist, which must not be enough to start it.
    Write("NoInfo.app/Contents/MacOS/NoInfo", kScript, 0755);
    Bundle("NoName.app", "");
    Bundle("NotText.app", "<key>CFBundleExecutable</key><integer>7</integer>");
    // Three steps up from Escape.app/Contents/MacOS lead to the folder that holds the bundle, so
    // this name would point outside it. The ".." of the next item has no slash and must be refused
    // all the same.
    Bundle("Escape.app", "<key>CFBundleExecutable</key><string>../../../bin/sh</string>");
    Bundle("Dots.app", "<key>CFBundleExecutable</key><string>..</string>");
    Bundle("Gone.app", "<key>CFBundleExecutable</key><string>Gone</string>");
    Bundle("Plain.app", "<key>CFBundleExecutable</key><string>Plain</string>");
    // Mode 0644 has no execute bit: unlike in Gone.app the file exists, but it cannot be run.
    Write("Plain.app/Contents/MacOS/Plain", kScript, 0644);
    // A readable plist whose top level is an array, so there is no dictionary to look the key up
    // in.
    Write("Array.app/Contents/Info.plist", "<plist version=\"1.0\"><array/></plist>");
    Write("notes.txt", "text", 0644);
    Write("broken.desktop", "[Desktop Entry]\nType=Application\n", 0755);
    mkfifo((root_ + "/fifo").c_str(), 0600);
    const struct {
        const char *relative;
        const char *problem;
    } cases[] = {
        {"missing", "it does not exist"},
        {"NoInfo.app", "a folder without Contents/Info.plist"},
        {"NoName.app", "names no executable"},
        {"NotText.app", "names no executable"},
        {"Array.app", "names no executable"},
        {"Escape.app", "not a plain file name"},
        {"Dots.app", "not a plain file name"},
        {"Gone.app", "Contents/MacOS/Gone: No such file or directory"},
        {"Plain.app", "Contents/MacOS/Plain: it is not executable"},
        {"notes.txt", "it is not executable"},
        {"broken.desktop", "no Exec line"},  // executable, but read as an entry
        {"fifo", "neither a file nor a folder"},
    };
    for (const auto &c : cases) {
        LaunchCommand command;
        std::string problem = ResolveLaunchItem(root_ + "/" + c.relative, &command);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.relative << " gave: " << problem;
        // A skipped item must leave nothing to run in the result.
        EXPECT_TRUE(command.argv.empty()) << c.relative;
    }
}

// A single quote cannot stand inside single quotes, so it's is written as 'it', an escaped quote
// and 's'. An empty argument is shown as a pair of quotes, or it would vanish from the line.
// Characters such as = , : @ % and + need no quoting.
TEST(DescribeLaunchCommandTest, QuotesWhatAShellWouldSplit) {
    const struct {
        Words argv;
        const char *line;
    } cases[] = {
        {{"/usr/bin/app", "--flag=1", "a,b:c@d%e+f"}, "/usr/bin/app --flag=1 a,b:c@d%e+f"},
        {{"/opt/My App/run", ""}, "'/opt/My App/run' ''"},
        {{"it's", "$HOME", "a;b"}, "'it'\\''s' '$HOME' 'a;b'"},
    };
    for (const auto &c : cases) {
        LaunchCommand command{c.argv[0], c.argv, ""};
        EXPECT_EQ(DescribeLaunchCommand(command), c.line);
    }
}

}  // namespace
