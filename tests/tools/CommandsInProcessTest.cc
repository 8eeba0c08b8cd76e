// Every path through the commands, run in process: each ends with the right
// status, and whatever it obtained from a Create or Copy call is released by
// the time it returns.
// Each case runs in a forked child over a fresh temporary XDG folder, with
// its output sent to /dev/null; some make the preferences service's renames
// fail, so that saves fail part-way.
#include "CommandLine.h"
#include "Commands.h"

#include <CoreFoundation/CFPreferencesFileOps.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Case {
    std::vector<std::string> args;
    const char *list;  // plist XML for the key's value; nullptr: no file
    int status;
    int failingRename = 0;  // N > 0: the N-th rename fails; -N: every rename from the N-th on
    const char *leftAfter = nullptr;  // a path whose entries must all be gone from the file
    // Another writer appends /w/W.app just before the command takes the
    // list's lock for the second time: that entry must survive.
    bool intruder = false;
};

// Fails renames as the case asks, so that saves fail in the middle of a
// command, as on a full disk.
int gFailingRename = 0;
int gRenames = 0;
int FailingRename(int fromDir, const char *from, int toDir, const char *to) {
    gRenames++;
    if (gRenames == gFailingRename || (gFailingRename < 0 && gRenames >= -gFailingRename)) {
        errno = EIO;
        return -1;
    }
    return renameat(fromDir, from, toDir, to);
}

// Another process's append, made just before the command gets the lock
// once more (that is, between two of its lockings): the file as it would
// leave it, written whole, and a note that it happened.
bool gIntruder = false;
int gLockings = 0;
std::string gRoot;
int IntrudingFlock(int fd, int operation) {
    if ((operation & LOCK_EX) != 0 && ++gLockings == 2 && gIntruder) {
        std::string file = gRoot + "/home/preferences/loginwindow.plist";
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t end = text.rfind("</array>");
        if (end != std::string::npos) {
            text.insert(end, "<dict><key>Hide</key><false/><key>Path</key><string>/w/W.app</string></dict>");
            std::ofstream(file + ".intruder") << text;
            if (rename((file + ".intruder").c_str(), file.c_str()) == 0) std::ofstream(gRoot + "/intruded");
        }
    }
    return flock(fd, operation);
}

const char kTwo[] =
    "<array><dict><key>Hide</key><false/><key>Path</key><string>/a/A.app</string></dict>"
    "<dict><key>Hide</key><true/><key>Path</key><string>/b/B.app</string>"
    "<key>Extra</key><dict><key>n</key><integer>1</integer><key>d</key><data>AAE=</data>"
    "<key>t</key><date>2024-05-01T08:30:00Z</date><key>r</key><real>0.5</real></dict></dict></array>";
const char kXYX[] =
    "<array><dict><key>Hide</key><false/><key>Path</key><string>/x/X.app</string></dict>"
    "<dict><key>Hide</key><false/><key>Path</key><string>/y/Y.app</string></dict>"
    "<dict><key>Hide</key><false/><key>Path</key><string>/x/X.app</string></dict></array>";
const char kSlashYX[] =
    "<array><dict><key>Hide</key><false/><key>Path</key><string>/x/X.app/</string></dict>"
    "<dict><key>Hide</key><false/><key>Path</key><string>/y/Y.app</string></dict>"
    "<dict><key>Hide</key><false/><key>Path</key><string>/x/X.app</string></dict></array>";
const char kOff[] =
    "<array><dict><key>Hide</key><false/><key>Path</key><string>/a/A.app</string>"
    "<key>Disabled</key><true/></dict>"
    "<dict><key>Hide</key><false/><key>Path</key><string>/b/B.app</string><key>Disabled</key><string>x</string>"
    "</dict></array>";
const char kNoHide[] = "<array><dict><key>Path</key><string>/a/A.app</string></dict></array>";
const char kNotAList[] = "<string>nope</string>";
const char kDamaged[] = "<array><dict>";  // tags left open: the file does not parse

const Case kCases[] = {
    {{"list"}, kTwo, 0},
    {{"list"}, nullptr, 0},
    {{"list"}, kNoHide, 1},
    {{"list"}, kNotAList, 1},
    {{"list"}, kDamaged, 1},
    {{"list", "--json"}, kDamaged, 1},
    {{"list", "--json"}, kTwo, 0},
    {{"count"}, kTwo, 0},
    {{"show", "1"}, kTwo, 0},
    {{"show", "0"}, kNoHide, 1},
    {{"show", "2"}, kTwo, 1},
    {{"add", "/c/C.app"}, kTwo, 0},
    {{"add", "/c/C.app"}, nullptr, 0},
    {{"add", "rel/C.app", "--hide"}, kTwo, 0},
    {{"add", "/bad\xff"}, kTwo, 1},
    {{"add", "/c/C\x1b[2J.app"}, kTwo, 1},
    {{"add", "/c//C.app/"}, kTwo, 0},
    {{"add", "/c/C.app"}, kNotAList, 1},
    {{"add", "/c/C.app"}, kDamaged, 1},
    {{"remove", "0"}, kTwo, 0},
    {{"remove", "5"}, kTwo, 1},
    {{"remove-path", "/b/B.app"}, kTwo, 0},
    {{"remove-path", "/z/Z.app"}, kTwo, 1},
    {{"remove-path", "/bad\xff"}, kTwo, 1},
    {{"remove-path", "/b/B.app/"}, kTwo, 0},
    {{"--all-users", "add", "/c/C.app"}, nullptr, 0},
    {{"add", "/c/C.app", "/a/A.app", "rel/D.app", "/c/C.app"}, kTwo, 0},
    {{"add", "/c/C.app", "/bad\xff"}, kTwo, 1},
    {{"add", "/a/A.app"}, kTwo, 0},
    {{"count", "--json"}, kTwo, 0},
    {{"count", "--json"}, kDamaged, 1},
    {{"show", "1", "--json"}, kTwo, 0},
    {{"show", "0", "--json"}, kNoHide, 0},
    {{"show", "2", "--json"}, kTwo, 1},
    {{"remove", "0"}, kNoHide, 0},
    {{"remove-path", "/a/A.app", "/b/B.app"}, kTwo, 0},
    {{"remove-path", "/a/A.app", "/z/Z.app"}, kTwo, 1},
    {{"--all-users", "list", "--json"}, nullptr, 0},
    {{"list"}, kOff, 0},
    {{"show", "1"}, kOff, 0},
    {{"disable", "/b/B.app", "/a/A.app"}, kTwo, 0},
    {{"enable", "/a/A.app", "/b/B.app"}, kOff, 0},
    {{"disable", "/z/Z.app"}, kTwo, 1},
    // Saves that fail.
    {{"add", "/c/C.app"}, kTwo, 1, -1},
    {{"add", "/c/C.app", "/d/D.app"}, kTwo, 1, -1},
    {{"remove", "0"}, kTwo, 1, -1},
    {{"disable", "/b/B.app"}, kTwo, 1, -1},
    {{"enable", "/a/A.app"}, kOff, 1, -1},
    {{"remove-path", "/x/X.app"}, kXYX, 1, -1},
    {{"remove-path", "/x/X.app", "/y/Y.app"}, kXYX, 1, -1},
    // The first removal is saved, the second is not; nor is anything after.
    {{"remove-path", "/x/X.app"}, kXYX, 1, -2},
    // Only the second removal's save fails: saving once more writes it.
    {{"remove-path", "/x/X.app"}, kXYX, 0, 2, "/x/X.app"},
    // ... and that save, of a list this process read, comes before any other
    // writer's change: it would undo it.
    {{"remove-path", "/x/X.app"}, kXYX, 0, 2, "/x/X.app", true},
    // Both forms listed: the first form's save fails, the second form's
    // removal goes on from what this process read.
    {{"remove-path", "/x/X.app/"}, kSlashYX, 1, 1, "/x/X.app", true},
};

class CommandsInProcessTest : public testing::TestWithParam<Case> {};

TEST_P(CommandsInProcessTest, EndsWithTheRightStatusAndReleasesEverything) {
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

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
        if (chdir(root.c_str()) != 0) _exit(90);
        std::vector<std::string> words = {"loginitems"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        _CFPreferencesFileOps ops = *_CFPreferencesGetFileOps();
        ops.renameat = FailingRename;
        ops.flock = IntrudingFlock;
        gFailingRename = c.failingRename;
        gIntruder = c.intruder;
        gRoot = root.string();
        if (c.failingRename != 0 || c.intruder) _CFPreferencesSetFileOps(&ops);

        _CFPreferencesResetForTesting();
        CFIndex before = _CFGetLiveObjectCount();
        CommandLine line;
        std::string error;
        if (!ParseCommandLine(static_cast<int>(words.size()), argv.data(), &line, &error)) _exit(91);
        int status = RunCommand(line);
        std::fflush(stdout);
        _CFPreferencesResetForTesting();
        CFIndex leaked = _CFGetLiveObjectCount() - before;
        _exit(leaked != 0 ? 92 : status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (c.leftAfter != nullptr) {
        std::ifstream file(root / "home" / "preferences" / "loginwindow.plist");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(c.leftAfter), std::string::npos) << text;
        EXPECT_NE(text.find("/y/Y.app"), std::string::npos) << text;
        if (std::filesystem::exists(root / "intruded")) {
            EXPECT_NE(text.find("/w/W.app"), std::string::npos) << "another writer's entry was lost: " << text;
        }
    }
    std::filesystem::remove_all(root);
    ASSERT_TRUE(WIFEXITED(status)) << "the command crashed";
    EXPECT_NE(WEXITSTATUS(status), 91) << "the command line was refused";
    EXPECT_NE(WEXITSTATUS(status), 92) << "objects were left alive";
    EXPECT_EQ(WEXITSTATUS(status), c.status);
}

// Each word quoted and escaped: some carry terminal controls and bytes that
// are not UTF-8.
void PrintTo(const Case &c, std::ostream *out) {
    *out << "loginitems";
    for (const std::string &word : c.args) *out << " " << testing::PrintToString(word);
    *out << (c.list == nullptr ? " (no list)" : "");
}

std::string CaseName(const testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const std::string &word : info.param.args) {
        for (char ch : word) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        name += '_';
    }
    return name + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CommandsInProcessTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
