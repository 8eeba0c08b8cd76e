// Every path through the commands, run in process: whatever a command
// obtained from a Create or Copy call is released by the time it returns.
// Each case runs in a forked child over a fresh temporary XDG folder, with
// its output sent to /dev/null.
#include "CommandLine.h"
#include "Commands.h"

#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One command line, the stored value it meets and the exit status it must end with. The words in
// args come after the program name, which the test body puts in front.
struct Case {
    std::vector<std::string> args;
    const char *list;  // plist XML for the key's value; nullptr: no file
    int status;
};

// Index 0 is /a/A.app and index 1 is /b/B.app. The nested Extra dictionary brings in a number,
// data, a date and a real, so the cases also involve value types that a plain entry lacks.
const char kTwo[] =
    "<array><dict><key>Hide</key><false/><key>Path</key><string>/a/A.app</string></dict>"
    "<dict><key>Hide</key><true/><key>Path</key><string>/b/B.app</string>"
    "<key>Extra</key><dict><key>n</key><integer>1</integer><key>d</key><data>AAE=</data>"
    "<key>t</key><date>2024-05-01T08:30:00Z</date><key>r</key><real>0.5</real></dict></dict></array>";
// Without the Hide key, both "list" and "show 0" are expected to end with status 1.
const char kNoHide[] = "<array><dict><key>Path</key><string>/a/A.app</string></dict></array>";
const char kNotAList[] = "<string>nope</string>";

// kTwo has the indexes 0 and 1, so "show 2" and "remove 5" must fail. A nullptr list with status 0
// means that a preference file that does not exist is no error, even for "add". The byte \xff
// cannot occur in UTF-8, so those paths must be refused.
const Case kCases[] = {
    {{"list"}, kTwo, 0},
    {{"list"}, nullptr, 0},
    {{"list"}, kNoHide, 1},
    {{"list"}, kNotAList, 1},
    {{"list", "--json"}, kTwo, 0},
    {{"count"}, kTwo, 0},
    {{"show", "1"}, kTwo, 0},
    {{"show", "0"}, kNoHide, 1},
    {{"show", "2"}, kTwo, 1},
    {{"add", "/c/C.app"}, kTwo, 0},
    {{"add", "/c/C.app"}, nullptr, 0},
    {{"add", "rel/C.app", "--hide"}, kTwo, 0},
    {{"add", "/bad\xff"}, kTwo, 1},
    {{"add", "/c/C.app"}, kNotAList, 1},
    {{"remove", "0"}, kTwo, 0},
    {{"remove", "5"}, kTwo, 1},
    {{"remove-path", "/b/B.app"}, kTwo, 0},
    {{"remove-path", "/z/Z.app"}, kTwo, 1},
    {{"remove-path", "/bad\xff"}, kTwo, 1},
    {{"--all-users", "add", "/c/C.app"}, nullptr, 0},
    {{"--all-users", "list", "--json"}, nullptr, 0},
};

class CommandsReleaseTest : public testing::TestWithParam<Case> {};

TEST_P(CommandsReleaseTest, ReleasesEverythingItObtained) {
    const Case &c = GetParam();
    char pattern[] = "/tmp/commands-release-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "home" / "preferences");
    std::filesystem::create_directories(root / "etc");
    if (c.list != nullptr) {
        std::ofstream file(root / "home" / "preferences" / "loginwindow.plist");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>AutoLaunchedApplicationDictionary</key>"
             << c.list << "</dict></plist>\n";
    }

    // Emptied before the fork, or the child would start with a copy of the parent's pending text.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Set in the child alone, so the parent's environment stays as it was for the next case.
        setenv("XDG_CONFIG_HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
        // The codes 90 to 92 lie outside the 0 and 1 that the cases expect, so a failed setup is
        // not taken for a command's own status.
        if (chdir(root.c_str()) != 0) _exit(90);
        std::vector<std::string> words = {"loginitems"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        // The pointers lead into the strings of words, so words must be complete before they are
        // taken and must not grow afterwards.
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        // The reset on each side of the run keeps the service's own caches out of both counts.
        _CFPreferencesResetForTesting();
        CFIndex before = _CFGetLiveObjectCount();
        CommandLine line;
        if (!ParseCommandLine(static_cast<int>(words.size()), argv.data(), &line).empty()) _exit(91);
        int status = RunCommand(line);
        std::fflush(stdout);
        _CFPreferencesResetForTesting();
        CFIndex leaked = _CFGetLiveObjectCount() - before;
        // A negative difference, from releasing too much, also gives 92.
        _exit(leaked != 0 ? 92 : status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove_all(root);
    // The exit status means something only after a normal exit, so this check comes first. The
    // folder is already gone by now, so stopping here leaves nothing behind.
    ASSERT_TRUE(WIFEXITED(status)) << "the command crashed";
    EXPECT_NE(WEXITSTATUS(status), 91) << "the command line was refused";
    EXPECT_NE(WEXITSTATUS(status), 92) << "objects were left alive";
    EXPECT_EQ(WEXITSTATUS(status), c.status);
}

void PrintTo(const Case &c, std::ostream *out) {
    *out << "loginitems";
    for (const std::string &word : c.args) *out << " " << word;
    *out << (c.list == nullptr ? " (no list)" : "");
}

// Test names must be unique and hold only letters, digits and underscores. The words "show" and
// "1" at index 6 give show_1_6, and the index keeps the four plain "list" cases apart.
std::string CaseName(const testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const std::string &word : info.param.args) {
        // The cast matters for bytes such as \xff: isalnum is undefined for a negative char.
        for (char ch : word) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        name += '_';
    }
    return name + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CommandsReleaseTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
