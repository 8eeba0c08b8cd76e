// What the launcher makes of each kind of item, over real files and folders.
#include "ItemWalk.h"
#include "LaunchItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

namespace {

const char kScript[] = "#!/bin/sh\nexit 0\n";

// The files here are the test's own: its own list's rule passes them.
const ItemOwners kOwnList = OwnersFor(false);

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

    std::string Write(const std::string &relative, const std::string &text, mode_t mode = 0644) {
        std::string file = root_ + "/" + relative;
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        chmod(file.c_str(), mode);
        return file;
    }

    // An application bundle whose Info.plist holds executableEntry.
    std::string Bundle(const std::string &name, const std::string &executableEntry) {
        Write(name + "/Contents/Info.plist", InfoPlist(executableEntry));
        return root_ + "/" + name;
    }

    std::string root_;
};

// "sh", and the name of the shell /bin/sh leads to (dash on Debian).
Words ShNames() {
    std::string real = fs::canonical("/bin/sh").filename();
    return real == "sh" ? Words{"sh"} : Words{"sh", real};
}

TEST_F(LaunchItemTest, KindsThatStart) {
    std::string app = Bundle("Tool.app", "<key>CFBundleExecutable</key><string>Tool Main</string>");
    Write("Tool.app/Contents/MacOS/Tool Main", kScript, 0755);
    std::string plain = Bundle("plain folder", "<key>CFBundleExecutable</key><string>run</string>");
    Write("plain folder/Contents/MacOS/run", kScript, 0755);
    std::string script = Write("bin/-starts with dash", kScript, 0755);
    std::string linked = root_ + "/bin/linked";
    ASSERT_EQ(symlink(script.c_str(), linked.c_str()), 0);
    setenv("PATH", "/bin", 1);  // where sh is found
    std::string entry = Write("notes.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c 'exit 0' \"a b\" %U\nPath=" + root_ + "\n");
    std::string classed = Write("classed.desktop", "[Desktop Entry]\nType=Application\nExec=sh\nStartupWMClass=Notes\n");
    // Files not there yet, in folders only the test's own user may add to.
    std::string missing = Write("missing.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh " + root_ +
                                                       "/gone.sh " + root_ + "/gone/deeper.sh\n");
    const struct {
        std::string path;
        Words words;
        std::string folder;
        Words windowClasses;
    } cases[] = {
        {app, {app + "/Contents/MacOS/Tool Main"}, "", {"Tool Main"}},
        {app + "/", {app + "//Contents/MacOS/Tool Main"}, "", {"Tool Main"}},
        {plain, {plain + "/Contents/MacOS/run"}, "", {"run"}},
        {script, {script}, "", {"-starts with dash"}},
        {linked, {linked}, "", {"linked", "-starts with dash"}},
        // GLib runs the program it finds in PATH by its full path.
        {entry, {"/bin/sh", "-c", "exit 0", "a b"}, root_, ShNames()},
        {classed, {"/bin/sh"}, "", {"Notes"}},
        {missing, {"/bin/sh", root_ + "/gone.sh", root_ + "/gone/deeper.sh"}, "", ShNames()},
    };
    for (const auto &c : cases) {
        LaunchPlan plan;
        std::string error;
        ASSERT_TRUE(PlanLaunchItem(c.path, kOwnList, &plan, &error)) << c.path << ": " << error;
        EXPECT_EQ(plan.words, c.words) << c.path;
        EXPECT_EQ(plan.folder, c.folder) << c.path;
        EXPECT_EQ(plan.windowClasses, c.windowClasses) << c.path;
        EXPECT_EQ(plan.desktopEntry, c.path == entry || c.path == classed || c.path == missing) << c.path;
    }
}

TEST_F(LaunchItemTest, KindsThatAreSkippedSayWhy) {
    Write("NoInfo.app/Contents/MacOS/NoInfo", kScript, 0755);
    Bundle("NoName.app", "");
    Bundle("NotText.app", "<key>CFBundleExecutable</key><integer>7</integer>");
    Bundle("Escape.app", "<key>CFBundleExecutable</key><string>../../../bin/sh</string>");
    Bundle("Dots.app", "<key>CFBundleExecutable</key><string>..</string>");
    Bundle("Gone.app", "<key>CFBundleExecutable</key><string>Gone</string>");
    Bundle("Plain.app", "<key>CFBundleExecutable</key><string>Plain</string>");
    Write("Plain.app/Contents/MacOS/Plain", kScript, 0644);
    Write("Array.app/Contents/Info.plist", "<plist version=\"1.0\"><array/></plist>");
    Write("notes.txt", "text", 0644);
    Write("broken.desktop", "[Desktop Entry]\nType=Application\n", 0755);
    mkfifo((root_ + "/fifo").c_str(), 0600);
    mkfifo((root_ + "/fifo.desktop").c_str(), 0600);
    symlink("/proc/self/mem", (root_ + "/mem.desktop").c_str());
    Write("FifoInfo.app/Contents/MacOS/FifoInfo", kScript, 0755);
    mkfifo((root_ + "/FifoInfo.app/Contents/Info.plist").c_str(), 0600);
    // Info.plist files that are there but give nothing: each says why.
    Write("HugeInfo.app/Contents/Info.plist", "");
    truncate((root_ + "/HugeInfo.app/Contents/Info.plist").c_str(), 1LL << 30);
    fs::create_directories(root_ + "/EioInfo.app/Contents");
    symlink("/proc/self/mem", (root_ + "/EioInfo.app/Contents/Info.plist").c_str());
    std::string deep = "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>x</string><key>k</key>";
    for (int i = 0; i < 100000; i++) deep += "<array>";
    for (int i = 0; i < 100000; i++) deep += "</array>";
    Write("DeepInfo.app/Contents/Info.plist", deep + "</dict></plist>");
    Write("DamagedInfo.app/Contents/Info.plist", "<plist version=\"1.0\"><dict><key>");
    fs::create_directories(root_ + "/FolderInfo.app/Contents/Info.plist");
    // What a bundle holds is checked whole, links and all, within bounds.
    std::string loop = Bundle("Loop.app", "<key>CFBundleExecutable</key><string>Loop</string>");
    Write("Loop.app/Contents/MacOS/Loop", kScript, 0755);
    fs::create_directories(loop + "/Contents/Resources");
    symlink("ring", (loop + "/Contents/Resources/ring").c_str());
    std::string crowd = Bundle("Crowd.app", "<key>CFBundleExecutable</key><string>Crowd</string>");
    Write("Crowd.app/Contents/MacOS/Crowd", kScript, 0755);
    fs::create_directories(crowd + "/Contents/Resources");
    for (int i = 0; i <= kMaxTreeEntries; i++) {
        std::ofstream(crowd + "/Contents/Resources/" + std::to_string(i));
    }
    Write("NoInterpreter", "#!/nonexistent/interpreter\n", 0755);
    // Anyone may put a file there (/tmp) before the login starts the entry.
    Write("missing-in-tmp.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh " + root_ + "-gone.sh\n");
    Write("missing-folder-in-tmp.desktop",
          "[Desktop Entry]\nType=Application\nExec=/bin/sh " + root_ + "-gone/x.sh\n");
    const struct {
        const char *relative;
        const char *problem;
    } cases[] = {
        {"missing", "it does not exist"},
        {"NoInfo.app", "a folder without Contents/Info.plist"},
        {"NoName.app", "names no executable"},
        {"NotText.app", "names no executable"},
        {"Array.app", "Contents/Info.plist cannot be used: it does not hold a dictionary"},
        {"Escape.app", "not a plain file name"},
        {"Dots.app", "not a plain file name"},
        {"Gone.app", "Contents/MacOS/Gone: No such file or directory"},
        {"Plain.app", "Contents/MacOS/Plain: it is not executable"},
        {"notes.txt", "it is not executable"},
        {"broken.desktop", "no Exec line"},  // executable, but read as an entry
        {"fifo", "neither a file nor a folder"},
        {"fifo.desktop", "neither a file nor a folder"},
        {"mem.desktop", "it cannot be read"},
        {"FifoInfo.app", "its Contents/Info.plist cannot be used: it is not a regular file"},
        {"FolderInfo.app", "its Contents/Info.plist cannot be used: it is not a regular file"},
        {"HugeInfo.app", "its Contents/Info.plist cannot be used: it is larger than 16 MiB"},
        {"EioInfo.app", "its Contents/Info.plist cannot be used: it cannot be read (Input/output error)"},
        {"DeepInfo.app", "its Contents/Info.plist cannot be used: it is past the limit of 512 nested containers"},
        {"DamagedInfo.app", "its Contents/Info.plist cannot be used: it is damaged"},
        {"Loop.app", "Contents/Resources/ring (Too many levels of symbolic links)"},
        {"Crowd.app", "Contents/Resources holds more than 10000 files to check"},
        {"NoInterpreter", "its interpreter: /nonexistent does not exist"},
        {"missing-in-tmp.desktop", "-gone.sh does not exist and /tmp is writable by others"},
        {"missing-folder-in-tmp.desktop", "-gone does not exist and /tmp is writable by others"},
    };
    for (const auto &c : cases) {
        LaunchPlan plan;
        std::string problem;
        EXPECT_FALSE(PlanLaunchItem(root_ + "/" + c.relative, kOwnList, &plan, &problem)) << c.relative;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.relative << " gave: " << problem;
        EXPECT_TRUE(plan.words.empty()) << c.relative;
        EXPECT_FALSE(plan.desktopEntry) << c.relative;
    }
}

// A FIFO renamed over a desktop entry or an Info.plist between any look at
// the path and its reading: every decision must come back. (A hang ends the
// test through the alarm.)
TEST_F(LaunchItemTest, FilesSwappedForAFifoNeverHangIt) {
    std::string entry = Write("swap.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    std::string app = Bundle("Swap.app", "<key>CFBundleExecutable</key><string>Swap</string>");
    Write("Swap.app/Contents/MacOS/Swap", kScript, 0755);
    const std::string info = app + "/Contents/Info.plist";
    const struct {
        std::string listed, target, text;
    } cases[] = {
        {entry, entry, "[Desktop Entry]\nType=Application\nExec=/bin/true\n"},
        {app, info, InfoPlist("<key>CFBundleExecutable</key><string>Swap</string>")},
    };
    for (const auto &c : cases) {
        std::atomic<bool> stop(false);
        // Each state is held for a moment, so that readings land in both and
        // across the changes however fast or slow a reading is (the
        // sanitizers make it several times slower).
        std::thread swapper([&] {
            std::string fifo = root_ + "/.swap-fifo", regular = root_ + "/.swap-regular";
            while (!stop) {
                std::ofstream(regular, std::ios::binary | std::ios::trunc) << c.text;
                rename(regular.c_str(), c.target.c_str());
                usleep(200);
                mkfifo(fifo.c_str(), 0600);
                rename(fifo.c_str(), c.target.c_str());
                usleep(200);
            }
        });
        alarm(60);
        // Until both the regular file and the FIFO have been met often; the
        // bound on time only ends a run that cannot get there.
        int planned = 0, refused = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while ((planned < 100 || refused < 100) && std::chrono::steady_clock::now() < giveUp) {
            LaunchPlan plan;
            std::string error;
            (PlanLaunchItem(c.listed, kOwnList, &plan, &error) ? planned : refused)++;
        }
        alarm(0);
        stop = true;
        swapper.join();
        EXPECT_GE(planned, 100) << c.target;
        EXPECT_GE(refused, 100) << c.target;
    }
}

struct DescribeCase {
    const char *name;
    Words argv;
    std::string line;
};

void PrintTo(const DescribeCase &c, std::ostream *out) { *out << c.name; }

class DescribeWordsTest : public ::testing::TestWithParam<DescribeCase> {};

// What bash makes of line: its words, one per NUL-terminated record. (\u
// escapes give UTF-8 in a UTF-8 locale, as on any terminal today.)
Words BashWords(const std::string &line) {
    char pattern[] = "/tmp/describe-test-XXXXXX";
    int fd = mkstemp(pattern);
    std::string script = std::string("printf '%s\\0' ") + line + "\n";
    if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return {};
    close(fd);
    FILE *out = popen((std::string("LC_ALL=C.UTF-8 bash ") + pattern).c_str(), "r");
    std::string bytes;
    char chunk[4096];
    size_t got;
    while (out != nullptr && (got = fread(chunk, 1, sizeof chunk, out)) > 0) bytes.append(chunk, got);
    if (out != nullptr) pclose(out);
    unlink(pattern);
    Words words;
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        words.push_back(bytes.substr(start, end - start));
    }
    return words;
}

// The line is what a person sees and may paste: it must hold no control
// character or bidirectional mark as itself, and a shell must read it back
// as the same words.
TEST_P(DescribeWordsTest, ShowsSafelyAndPastesBackToTheSameWords) {
    const DescribeCase &c = GetParam();
    std::string line = DescribeWords(c.argv);
    EXPECT_EQ(line, c.line);
    for (unsigned char byte : line) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "raw byte " << int(byte);
    for (const char *mark : {"\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa6"}) {
        EXPECT_EQ(line.find(mark), std::string::npos);
    }
    EXPECT_EQ(BashWords(line), c.argv);
}

INSTANTIATE_TEST_SUITE_P(
    Words, DescribeWordsTest,
    ::testing::Values(
        DescribeCase{"plain", {"/usr/bin/app", "--flag=1", "a,b:c@d%e+f"}, "/usr/bin/app --flag=1 a,b:c@d%e+f"},
        DescribeCase{"spaces_and_empty", {"/opt/My App/run", ""}, "'/opt/My App/run' ''"},
        DescribeCase{"shell_syntax", {"it's", "$HOME", "a;b"}, "'it'\\''s' '$HOME' 'a;b'"},
        DescribeCase{"unicode_text", {"/opt/Ünï cödé"}, "'/opt/Ünï cödé'"},
        DescribeCase{"newline_forging_a_line", {"/x\nloginitems: skipped /y"}, "$'/x\\nloginitems: skipped /y'"},
        DescribeCase{"tab_return_escape", {"a\tb\rc\x1b[31md\x7f"}, "$'a\\tb\\rc\\x1b[31md\\x7f'"},
        DescribeCase{"quote_and_backslash_with_control", {"it's\\\n"}, "$'it\\'s\\\\\\n'"},
        DescribeCase{"c1_csi", {"/x\xc2\x9b" "31m"}, "$'/x\\u009b31m'"},
        DescribeCase{"bidi_override", {"/gpj.\xe2\x80\xae" "exe"}, "$'/gpj.\\u202eexe'"},
        DescribeCase{"bidi_isolate_and_text", {"é\xe2\x81\xa6"}, "$'é\\u2066'"},
        DescribeCase{"not_utf8", {"/bad\xff\xc3"}, "$'/bad\\xff\\xc3'"}),
    [](const ::testing::TestParamInfo<DescribeCase> &info) { return std::string(info.param.name); });

// Where the locale's character set is not UTF-8, a byte past ASCII may be a
// control to the terminal (0x9B, the second byte of U+011B, is CSI in
// ISO-8859-1): every one is written \xHH, and bash still reads the words back.
TEST(DescribeWordsInAsciiTest, EscapesEveryByteBeyondAscii) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const DescribeCase cases[] = {
        {"u011b_csi", {"/opt/\xc4\x9b" "2J", "plain"}, "$'/opt/\\xc4\\x9b2J' plain"},
        {"letters", {"/opt/\xc3\x9cn cod"}, "$'/opt/\\xc3\\x9cn cod'"},
        {"c1_csi", {"/x\xc2\x9b"}, "$'/x\\xc2\\x9b'"},
    };
    for (const DescribeCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = DescribeWords(c.argv);
        EXPECT_EQ(line, c.line);
        for (unsigned char byte : line) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "raw byte " << int(byte);
        EXPECT_EQ(BashWords(line), c.argv);
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace
