// The console report, byte for byte. Each call runs in a forked child whose
// standard output goes to a pipe, over plist files in a fresh temporary
// XDG folder, and the child also checks that the call released everything.
#include "LoginItemsReport.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the text, the return value and the object balance of the LoginItemsPrint functions.
// RunCaptured forks, points the child's standard output at a pipe, makes one call and sends the
// result and the count of leaked objects back over a second pipe. The ReportTest fixture gives
// each run its own folders and WriteList stores the list there; children inherit the environment
// that leads to it. Tests with several rows call TearDown and SetUp themselves to start each row
// from an empty folder.
struct Captured {
    // Stands when the child sent no report. The calls are expected to return 0 or 1, so -100 can
    // match no expectation.
    int result = -100;
    std::string out;
    long leaked = -1;  // objects alive after the call that were not before
};

// Reads until the last write end is closed, so the caller must have closed its own copy first.
// Takes over fd and closes it.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs call in a child with standard output on a pipe (or on /dev/full,
// unbuffered, so that every write fails at once).
Captured RunCaptured(const std::function<int()> &call, bool outputFails = false) {
    // The numbers travel on a pipe of their own, so the printed text can be compared byte for
    // byte.
    int out[2], report[2];
    if (pipe(out) != 0 || pipe(report) != 0) std::abort();
    // Text still buffered here would be copied by fork, and the child would flush it into the
    // captured output.
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        close(out[0]);
        close(report[0]);
        if (outputFails) {
            int full = open("/dev/full", O_WRONLY);
            if (full < 0) _exit(99);
            dup2(full, STDOUT_FILENO);
            // With no buffer a write fails inside the call under test; buffered text would fail
            // only at the fflush after the call had returned.
            setvbuf(stdout, nullptr, _IONBF, 0);
        } else {
            dup2(out[1], STDOUT_FILENO);
        }
        // Standard output is now the child's one remaining write end, so closing it below ends the
        // parent's read.
        close(out[1]);
        // Drops what the service inherited from the parent, so the list is read from disk and old
        // objects stay out of the baseline.
        _CFPreferencesResetForTesting();
        long before = _CFGetLiveObjectCount();
        int result = call();
        // Standard output on a pipe is fully buffered and _exit flushes nothing, so without this
        // the captured text would be lost.
        std::fflush(stdout);
        close(STDOUT_FILENO);
        // What the service itself still caches is released first; objects that remain are the ones
        // the call failed to let go.
        _CFPreferencesResetForTesting();
        long leaked = _CFGetLiveObjectCount() - before;
        long message[2] = {result, leaked};
        if (write(report[1], message, sizeof message) != sizeof message) _exit(98);
        _exit(0);
    }
    // The parent's copies of the write ends must go before reading, or ReadAll would wait for
    // ever.
    close(out[1]);
    close(report[1]);
    Captured captured;
    // The printed text is drained first because it may be long; the report is two longs, which a
    // pipe holds without blocking the child.
    captured.out = ReadAll(out[0]);
    std::string message = ReadAll(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died";
    // A short or missing report leaves -100 and -1 in place, so the caller's checks fail too.
    if (message.size() == 2 * sizeof(long)) {
        const long *values = reinterpret_cast<const long *>(message.data());
        captured.result = static_cast<int>(values[0]);
        captured.leaked = values[1];
    }
    return captured;
}

// hide is an element name, "true" or "false", and null leaves the key out. The path goes in as it
// stands, so it must not hold characters that XML reserves, such as < or &.
std::string Entry(const std::string &path, const char *hide) {
    std::string xml = "<dict>";
    if (hide != nullptr) xml += std::string("<key>Hide</key><") + hide + "/>";
    return xml + "<key>Path</key><string>" + path + "</string></dict>";
}

// The heading belongs to LoginItemsPrintAll; LoginItemsPrintEntry prints the three lines without
// it.
const char kIndex0[] = "LoginItem Index 0:\n";
const char kExampleLines[] =
    "\tFull path to App: /Applications/Example.app\n"
    "\tHide Info:        false\n"
    "\tExecutable Name:  Example.app\n";
const char kEmptyLine[] = "LoginItems are Empty (i.e. there are no LoginItems)\n";

class ReportTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/report-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "home" / "preferences");
        std::filesystem::create_directories(root_ / "etc");
        setenv("XDG_CONFIG_HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "etc").c_str(), 1);
        // Comes after the environment is set, so nothing the service remembers from an earlier
        // folder survives into this one.
        _CFPreferencesResetForTesting();
    }
    void TearDown() override {
        _CFPreferencesResetForTesting();
        std::filesystem::remove_all(root_);
    }

    // The current user's list holds the entries given as plist XML.
    void WriteList(const std::string &entriesXml) {
        // Needs the preferences folder SetUp created. An existing list is replaced, not extended.
        std::ofstream file(root_ / "home" / "preferences" / "loginwindow.plist");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\"><dict><key>AutoLaunchedApplicationDictionary</key>"
                "<array>"
             << entriesXml << "</array></dict></plist>\n";
        ASSERT_TRUE(file.good());
    }

    std::filesystem::path root_;
};

struct PrintAllCase {
    const char *name;
    bool stored;  // false: no list file at all
    std::string entries;
    std::string expected;
    int result;
};

// Output is written as the reads succeed, in the order path, Hide, name, and is not taken back on
// a failure. An entry without Hide thus leaves its heading and path line, and one without Path
// leaves just its heading; both return 0 and later entries are not printed.
TEST_F(ReportTest, PrintAllPrintsEachEntryAndStopsAtTheFirstFailedRead) {
    const std::string example = Entry("/Applications/Example.app", "false");
    const std::string longPath = "/" + std::string(1022, 'p');  // 1023 bytes: fits
    const std::string tooLong = "/" + std::string(1023, 'p');   // 1024 bytes: does not
    const PrintAllCase cases[] = {
        {"one entry", true, example, std::string(kIndex0) + kExampleLines, 1},
        {"empty list", true, "", kEmptyLine, 1},
        {"no list stored", false, "", kEmptyLine, 1},
        {"several entries", true,
         example + Entry("/opt/Tools.app/", "true") + Entry("Relative.app", "false"),
         std::string(kIndex0) + kExampleLines +
             "LoginItem Index 1:\n"
             "\tFull path to App: /opt/Tools.app/\n"
             "\tHide Info:        true\n"
             "\tExecutable Name:  Tools.app\n"
             "LoginItem Index 2:\n"
             "\tFull path to App: Relative.app\n"
             "\tHide Info:        false\n"
             "\tExecutable Name:  Relative.app\n",
         1},
        {"entry without Hide", true, Entry("/a/First.app", nullptr) + example,
         std::string(kIndex0) + "\tFull path to App: /a/First.app\n", 0},
        {"second entry without Path", true,
         example + "<dict><key>Hide</key><true/></dict>" + Entry("/b/Third.app", "true"),
         std::string(kIndex0) + kExampleLines + "LoginItem Index 1:\n", 0},
        {"Hide that is not a boolean", true,
         "<dict><key>Hide</key><string>yes</string><key>Path</key><string>/a/B.app</string></dict>",
         std::string(kIndex0) + "\tFull path to App: /a/B.app\n", 0},
        {"entry with other keys", true,
         "<dict><key>Hide</key><false/><key>Path</key><string>/Applications/Example.app</string>"
         "<key>Note</key><string>kept</string></dict>",
         std::string(kIndex0) + kExampleLines, 1},
        {"path of 1023 bytes", true, Entry(longPath, "true"),
         std::string(kIndex0) + "\tFull path to App: " + longPath +
             "\n\tHide Info:        true\n\tExecutable Name:  " + longPath.substr(1) + "\n",
         1},
        {"path of 1024 bytes", true, Entry(tooLong, "true") + example, kIndex0, 0},
    };
    for (const PrintAllCase &c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest prepares the folder once per test, not per row. Without this the row with no
        // stored list would find the file of the row before; TearDown goes first because SetUp
        // overwrites root_.
        TearDown();
        SetUp();
        if (c.stored) WriteList(c.entries);
        Captured got = RunCaptured([] { return LoginItemsPrintAll(kCFPreferencesCurrentUser); });
        EXPECT_EQ(got.out, c.expected);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.leaked, 0);
    }
}

// Path and name are judged separately: a path with a newline is quoted, while its last component
// "b.app" stays plain. A leading quote is escaped too, so stored text cannot pass for the quoted
// form; a quote further in, as in /opt/"q.app, changes nothing for the path.
TEST_F(ReportTest, StoredTextThatATerminalWouldActOnIsShownEscaped) {
    // One entry stays one block of three lines, whatever its path holds.
    struct {
        const char *name;
        std::string path;
        std::string shownPath, shownName;
    } cases[] = {
        {"newline forging an entry", "/a.app\nLoginItem Index 1:\n\tFull path to App: /b.app",
         "\"/a.app\\nLoginItem Index 1:\\n\\tFull path to App: /b.app\"", "b.app"},
        {"carriage return hiding the start", "/tmp/e\r\tFull path to App: /usr/lib/x/LoginNotice.app",
         "\"/tmp/e\\r\\tFull path to App: /usr/lib/x/LoginNotice.app\"", "LoginNotice.app"},
        {"escape sequence in the name", "/opt/\x1b]0;owned\x07.app",
         "\"/opt/\\x1b]0;owned\\x07.app\"", "\"\\x1b]0;owned\\x07.app\""},
        {"C1 CSI", "/opt/\xC2\x9B" "2J.app", "\"/opt/\\u009b2J.app\"", "\"\\u009b2J.app\""},
        {"right-to-left override", "/opt/\xE2\x80\xAEppa.exe", "\"/opt/\\u202eppa.exe\"",
         "\"\\u202eppa.exe\""},
        {"leading quote", "\"/x.app", "\"\\\"/x.app\"", "x.app"},
        {"name alone beginning with a quote", "/opt/\"q.app", "/opt/\"q.app", "\"\\\"q.app\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteList(Entry(c.path, "true"));
        Captured got = RunCaptured([] { return LoginItemsPrintAll(kCFPreferencesCurrentUser); });
        EXPECT_EQ(got.out, std::string(kIndex0) + "\tFull path to App: " + c.shownPath +
                               "\n\tHide Info:        true\n\tExecutable Name:  " + c.shownName + "\n");
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.leaked, 0);
    }
}

// U+011B is C4 9B, and 9B is CSI to a terminal set to ISO-8859-1: where the
// locale is not UTF-8, its bytes are escaped; in UTF-8 the report is as ever.
TEST_F(ReportTest, TextBeyondAsciiIsEscapedWhereTheLocaleIsNotUtf8) {
    // The literals are split because a hex escape takes every hex digit that follows: "\x9B2"
    // would be read as one character.
    const std::string path = "/opt/\xC4\x9B" "2J\xC4\x9B" "31mRED";
    WriteList(Entry(path, "false"));
    const std::string lines = "\tHide Info:        false\n\tExecutable Name:  ";
    for (const char *locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        Captured got = RunCaptured([locale] {
            // Set inside the child, so the locale ends with it and neither the next round nor the
            // last call below is affected.
            std::setlocale(LC_CTYPE, locale);
            return LoginItemsPrintAll(kCFPreferencesCurrentUser);
        });
        EXPECT_EQ(got.out, std::string(kIndex0) + "\tFull path to App: \"/opt/\\xc4\\x9b2J\\xc4\\x9b31mRED\"\n" +
                               lines + "\"\\xc4\\x9b2J\\xc4\\x9b31mRED\"\n");
        EXPECT_EQ(got.result, 1);
    }
    // Runs in the test process's own locale and expects the bytes unescaped. substr(5) drops
    // "/opt/", which leaves the name.
    Captured got = RunCaptured([] { return LoginItemsPrintAll(kCFPreferencesCurrentUser); });
    EXPECT_EQ(got.out, std::string(kIndex0) + "\tFull path to App: " + path + "\n" + lines + path.substr(5) + "\n");
}

// The second entry is asked for, so printing the first by mistake would show. Indexes outside the
// list, LONG_MAX among them, must print nothing and return 0.
TEST_F(ReportTest, PrintEntryPrintsOnlyTheEntryLines) {
    WriteList(Entry("/Applications/Other.app", "true") + Entry("/Applications/Example.app", "false"));
    struct {
        CFIndex index;
        std::string expected;
        int result;
    } cases[] = {
        {1, kExampleLines, 1},
        {2, "", 0},  // index equal to the count
        {-1, "", 0},
        {LONG_MAX, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        Captured got = RunCaptured([&] { return LoginItemsPrintEntry(kCFPreferencesCurrentUser, c.index); });
        EXPECT_EQ(got.out, c.expected);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.leaked, 0);
    }
}

// Unlike LoginItemsPrintAll, which reports a missing list as empty and returns 1, asking for one
// entry of it is a failure.
TEST_F(ReportTest, PrintEntryOnAMissingListPrintsNothing) {
    Captured got = RunCaptured([] { return LoginItemsPrintEntry(kCFPreferencesCurrentUser, 0); });
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.result, 0);
}

// A missing list counts as 0 and is still a success. The child's fflush delivers this text, as no
// newline ends it.
TEST_F(ReportTest, PrintCountEndsWithoutANewline) {
    struct {
        bool stored;
        std::string entries;
        const char *expected;
    } cases[] = {
        {true, Entry("/a/A.app", "true") + Entry("/b/B.app", "false"),
         "The number of LoginItems is: 2"},
        {true, "", "The number of LoginItems is: 0"},
        {false, "", "The number of LoginItems is: 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        TearDown();
        SetUp();
        if (c.stored) WriteList(c.entries);
        Captured got = RunCaptured([] { return LoginItemsPrintCount(kCFPreferencesCurrentUser); });
        EXPECT_EQ(got.out, c.expected);
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.leaked, 0);
    }
}

TEST_F(ReportTest, ARefusedUserGetsNothingPrinted) {
    // A stored entry and the notice for empty lists both give a wrongly accepted user something to
    // print, so empty output means refusal.
    WriteList(Entry("/Applications/Example.app", "false"));
    // Of the scopes tested here the current user and all users are accepted; a user's name, null
    // and the two host constants are not.
    const UserScope refused[] = {CFSTR("alice"), nullptr, kCFPreferencesAnyHost,
                                 kCFPreferencesCurrentHost};
    for (UserScope user : refused) {
        // Runs the three print functions in turn for each refused scope, twelve children in all.
        for (int operation = 0; operation < 3; operation++) {
            SCOPED_TRACE(operation);
            Captured got = RunCaptured([&] {
                return operation == 0   ? LoginItemsPrintAll(user)
                       : operation == 1 ? LoginItemsPrintEntry(user, 0)
                                        : LoginItemsPrintCount(user);
            });
            EXPECT_EQ(got.out, "");
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.leaked, 0);
        }
    }
}

TEST_F(ReportTest, AllUsersReadsItsOwnList) {
    // The append happens in the parent and the child resets its state first, so the child can see
    // the entry only through the file. The 0 is the Hide value, printed as "false".
    ASSERT_EQ(LoginItemsAppend(kCFPreferencesAnyUser, "/Applications/Example.app", 0), 1);
    Captured all = RunCaptured([] { return LoginItemsPrintAll(kCFPreferencesAnyUser); });
    EXPECT_EQ(all.out, std::string(kIndex0) + kExampleLines);
    EXPECT_EQ(all.result, 1);
    // The current user's list must stay empty, which shows that the append went to the other file.
    Captured mine = RunCaptured([] { return LoginItemsPrintAll(kCFPreferencesCurrentUser); });
    EXPECT_EQ(mine.out, kEmptyLine);
}

TEST_F(ReportTest, AFailedWriteIsAFailure) {
    WriteList(Entry("/Applications/Example.app", "false"));
    // One call for each print function, all with a readable list, so the failed output is the sole
    // reason for returning 0.
    const std::function<int()> calls[] = {
        [] { return LoginItemsPrintAll(kCFPreferencesCurrentUser); },
        [] { return LoginItemsPrintEntry(kCFPreferencesCurrentUser, 0); },
        [] { return LoginItemsPrintCount(kCFPreferencesCurrentUser); },
    };
    for (const auto &call : calls) {
        Captured got = RunCaptured(call, /*outputFails=*/true);
        EXPECT_EQ(got.result, 0);
        // The early way out after a failed write must release its objects as well.
        EXPECT_EQ(got.leaked, 0);
    }
}

}  // namespace
