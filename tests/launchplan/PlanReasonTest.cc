// The planner's reasons as message ids: real items that start nothing, put
// through the planner, each give the id (and the program it names) the
// window's sentence is chosen by. A planner phrase that is reworded
// without its id fails here instead of showing as "It cannot start".
// Every phrase the planner words is in a table with the id it must get,
// and a phrase written in the planner's sources that the table does not
// hold fails too: a new phrase cannot fall through to "It cannot start".
#include "LaunchItem.h"
#include "PlanReason.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PlanReasonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/plan-reason-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::string &relative, const std::string &text, mode_t mode = 0644) {
        std::string file = root_ + "/" + relative;
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        chmod(file.c_str(), mode);
        return file;
    }

    std::string root_;
};

std::string Entry(const std::string &keys) { return "[Desktop Entry]\nType=Application\nName=Item\n" + keys; }

TEST_F(PlanReasonTest, EachKindOfSkippedItemHasItsId) {
    const struct {
        const char *name;
        std::string path;
        PlanReason reason;
        const char *subject;
    } cases[] = {
        {"missing", root_ + "/gone", PlanReason::kMissing, ""},
        {"program not installed", Write("sync.desktop", Entry("Exec=syncthing-not-here -no-browser\n")),
         PlanReason::kNotInstalled, "syncthing-not-here"},
        {"TryExec not installed", Write("try.desktop", Entry("TryExec=tryexec-not-here\nExec=true\n")),
         PlanReason::kNotInstalled, "tryexec-not-here"},
        {"full path not a program", Write("full.desktop", Entry("Exec=/nowhere/tool\n")), PlanReason::kNotInstalled,
         "/nowhere/tool"},
        {"hidden", Write("hidden.desktop", Entry("Exec=true\nHidden=true\n")), PlanReason::kTurnedOff, ""},
        {"other desktop", Write("kde.desktop", Entry("Exec=true\nOnlyShowIn=KDE;\n")), PlanReason::kNotForDesktop,
         ""},
        {"no Exec", Write("noexec.desktop", Entry("")), PlanReason::kBadDesktopEntry, ""},
        {"not an application", Write("link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n"),
         PlanReason::kBadDesktopEntry, ""},
        {"not executable", Write("notes.txt", "text"), PlanReason::kNotAProgram, ""},
        {"no #! line", Write("script", "exit 0\n", 0755), PlanReason::kNotAProgram, ""},
        {"bundle without Info.plist", (fs::create_directories(root_ + "/Empty.app/Contents"), root_ + "/Empty.app"),
         PlanReason::kBadBundle, ""},
        {"Path folder missing", Write("path.desktop", Entry("Exec=true\nPath=" + root_ + "/nowhere\n")),
         PlanReason::kFolderMissing, ""},
        {"writable by others", Write("shared", "#!/bin/sh\n", 0777), PlanReason::kNotTrusted, ""},
        {"program by a relative path", Write("relative.desktop", Entry("Exec=bin/tool\n")),
         PlanReason::kRelativeProgram, ""},
        {"empty program", Write("empty.desktop", Entry("Exec=\"\" -x\n")), PlanReason::kNoProgram, ""},
        {"interpreter missing", Write("python-script", "#!/usr/bin/python-not-here\n", 0755),
         PlanReason::kInterpreterMissing, "/usr/bin/python-not-here"},
        {"entry's program's interpreter missing",
         (Write("bin/tool", "#!/usr/bin/python-not-here\n", 0755),
          Write("tool.desktop", Entry("Exec=" + root_ + "/bin/tool\n"))),
         PlanReason::kInterpreterMissing, "/usr/bin/python-not-here"},
    };
    for (const auto &c : cases) {
        LaunchPlan plan;
        std::string problem, subject;
        ASSERT_FALSE(PlanLaunchItem(c.path, OwnersFor(false), &plan, &problem)) << c.name;
        EXPECT_EQ(ClassifyPlanProblem(problem, &subject), c.reason) << c.name << ": " << problem;
        EXPECT_EQ(subject, c.subject) << c.name << ": " << problem;
    }
}

// Each phrase the planner (and the window's own collection, and the
// launcher's skipped entries) can give, as it gives it, with the id and
// the program the window's sentence must name.
const struct PhraseCase {
    const char *phrase;
    PlanReason reason;
    const char *subject;
} kPhrases[] = {
    {"it does not exist", PlanReason::kMissing, ""},
    {"its program syncthing is not found in PATH", PlanReason::kNotInstalled, "syncthing"},
    {"its program /opt/x/tool is not an executable file", PlanReason::kNotInstalled, "/opt/x/tool"},
    {"its TryExec program tryexec is not installed", PlanReason::kNotInstalled, "tryexec"},
    {"it is marked Hidden=true", PlanReason::kTurnedOff, ""},
    {"turned off", PlanReason::kTurnedOff, ""},
    {"it is not for this desktop (OnlyShowIn/NotShowIn; XDG_CURRENT_DESKTOP is GNOME)", PlanReason::kNotForDesktop,
     ""},
    {"it runs in a terminal (Terminal=true) and no terminal is installed (xterm, gnome-terminal, konsole, ...)",
     PlanReason::kNoTerminal, ""},
    {"it is the login window itself, which would start every item again", PlanReason::kIsLauncher, ""},
    {"cannot start /usr/bin/loginitems: it is the login window itself, which would start every item again",
     PlanReason::kIsLauncher, ""},
    {"an earlier listing starts it", PlanReason::kEarlierListing, ""},
    {"its list is not trusted: /home/u/list.plist is writable by others", PlanReason::kListNotTrusted, ""},
    {"it has no \"Path\" text", PlanReason::kBadEntry, ""},
    {"its path holds a NUL character", PlanReason::kBadEntry, ""},
    {"its path is empty", PlanReason::kBadEntry, ""},
    {"its path is not valid UTF-8", PlanReason::kUnreadable, ""},
    {"its Path folder /gone: No such file or directory", PlanReason::kFolderMissing, ""},
    {"its Path folder /tmp/shared: /tmp/shared is writable by others", PlanReason::kNotTrusted, ""},
    {"its Path folder /locked: cannot check /locked (Permission denied)", PlanReason::kUnreadable, ""},
    {"its Path /etc/passwd is not a folder", PlanReason::kFolderMissing, ""},
    {"its command has a word longer than 131071 bytes", PlanReason::kTooLong, ""},
    {"its words and the environment take at least 2097152 bytes", PlanReason::kTooLong, ""},
    {"it is a folder without Contents/Info.plist", PlanReason::kBadBundle, ""},
    {"its Contents/Info.plist cannot be used: it is not a property list", PlanReason::kBadBundle, ""},
    {"its Contents/Info.plist names no executable (CFBundleExecutable)", PlanReason::kBadBundle, ""},
    {"its Contents/Info.plist names an executable that is not a plain file name", PlanReason::kBadBundle, ""},
    {"it cannot be opened as a bundle", PlanReason::kBadBundle, ""},
    {"its executable /A.app/Contents/MacOS/A: No such file or directory", PlanReason::kBadBundle, ""},
    {"its executable /A.app/Contents/MacOS/A: it is not executable", PlanReason::kBadBundle, ""},
    {"its executable /A.app/Contents/MacOS/A: /A.app/Contents/MacOS/A is writable by its group",
     PlanReason::kNotTrusted, ""},
    {"its executable /A.app/Contents/MacOS/A: its interpreter: /usr/bin/python9 does not exist",
     PlanReason::kInterpreterMissing, "/usr/bin/python9"},
    {"its Exec line cannot be split (Text ended before matching quote was found for \".)",
     PlanReason::kBadDesktopEntry, ""},
    {"its Exec line names an empty program", PlanReason::kNoProgram, ""},
    {"its Exec line names no program", PlanReason::kNoProgram, ""},
    {"its Exec line names the program by a relative path", PlanReason::kRelativeProgram, ""},
    {"its Exec line names /tmp/run.sh, and /tmp/run.sh is writable by others", PlanReason::kNotTrusted, ""},
    {"its Exec line names /tmp/run.sh, and /tmp/run.sh does not exist and /tmp is writable by others",
     PlanReason::kNotTrusted, ""},
    {"its Exec line names /srv/a/run.sh, and /srv/a/run.sh does not exist and /srv/a is owned by uid 1003, not root",
     PlanReason::kNotTrusted, ""},
    {"its Exec line names /srv/x, and cannot check /srv (Permission denied)", PlanReason::kUnreadable, ""},
    {"it has no Exec line", PlanReason::kBadDesktopEntry, ""},
    {"it holds a NUL byte", PlanReason::kBadDesktopEntry, ""},
    {"it is not a desktop entry (Key file does not start with a group)", PlanReason::kBadDesktopEntry, ""},
    {"it does not begin with a [Desktop Entry] group", PlanReason::kBadDesktopEntry, ""},
    {"it is not an application entry (Type=Application)", PlanReason::kBadDesktopEntry, ""},
    {"GLib does not take it as an application entry", PlanReason::kBadDesktopEntry, ""},
    {"it is larger than 1048576 bytes", PlanReason::kBadDesktopEntry, ""},
    {"it is not executable", PlanReason::kNotAProgram, ""},
    {"it is not a file", PlanReason::kNotAProgram, ""},
    {"it is not a regular file", PlanReason::kNotAProgram, ""},
    {"it is neither a file nor a folder", PlanReason::kNotAProgram, ""},
    {"cannot start /home/u/notes: it is not a program this system can run (a script needs a #! line)",
     PlanReason::kNotAProgram, ""},
    {"cannot start /home/u/bin/tool: it is not executable", PlanReason::kNotAProgram, ""},
    {"cannot start /home/u/bin/tool: it is not a file", PlanReason::kNotAProgram, ""},
    {"its interpreter: /usr/bin/python9 does not exist", PlanReason::kInterpreterMissing, "/usr/bin/python9"},
    {"cannot start /home/u/bin/tool: its interpreter: /usr/bin/python9 does not exist",
     PlanReason::kInterpreterMissing, "/usr/bin/python9"},
    {"its interpreter: /home/u/py is writable by others", PlanReason::kNotTrusted, ""},
    {"/home/u/tool is owned by uid 1001, not you (uid 1000) or root", PlanReason::kNotTrusted, ""},
    {"/home/u/tool is writable by its group", PlanReason::kNotTrusted, ""},
    {"/home/u/tool is setuid", PlanReason::kNotTrusted, ""},
    {"/home/u/tool is setgid", PlanReason::kNotTrusted, ""},
    {"/home/u/link is a symbolic link of uid 1001, not you or root; it is not followed", PlanReason::kNotTrusted, ""},
    {"it could not be read (std::bad_alloc)", PlanReason::kUnreadable, ""},
    {"it could not be read", PlanReason::kUnreadable, ""},
    {"it cannot be read (Permission denied)", PlanReason::kUnreadable, ""},
    {"cannot check /home/u/A.app (Permission denied)", PlanReason::kUnreadable, ""},
    {"too many files are open to read it", PlanReason::kUnreadable, ""},
    {"/home/u/A.app/Contents/x lies more than 64 folders deep", PlanReason::kUnreadable, ""},
    {"/home/u/A.app/Contents holds more than 10000 files to check", PlanReason::kUnreadable, ""},
    {"it is not a full path and HOME is not set", PlanReason::kUnreadable, ""},
    {"/home/u/A.app/Contents changed while it was checked", PlanReason::kUnreadable, ""},
    {"delivered to each user's own list once (EachUser)", PlanReason::kEachUser, ""},
    {"it was typed with a '~' that no shell expanded", PlanReason::kTildeNotExpanded, ""},
};

TEST(PlanPhrases, EachPhraseHasItsId) {
    for (const PhraseCase &c : kPhrases) {
        std::string subject;
        std::string phrase = c.phrase;
        // The words of ENOENT as this process's locale gives them, as the
        // planner put them in.
        size_t enoent = phrase.find("No such file or directory");
        if (enoent != std::string::npos) phrase.replace(enoent, 25, std::strerror(ENOENT));
        EXPECT_EQ(ClassifyPlanProblem(phrase, &subject), c.reason) << phrase;
        EXPECT_EQ(subject, c.subject) << phrase;
    }
}

// The first quoted text of each statement that words a problem in the
// planner's sources: "*error = ...", fail(...), Fail(number, ...), a
// listing's state, the launcher's skipped entries and the warnings of an
// add.
std::vector<std::string> PhrasesInSources() {
    const char *files[] = {"launchplan/ArgumentLimits.cc", "launchplan/BundleItem.cc",  "launchplan/DesktopItem.cc",
                           "launchplan/FreeDescriptors.cc", "launchplan/ItemPath.cc",    "launchplan/ItemTrust.cc",
                           "launchplan/ItemWalk.cc",        "launchplan/LaunchItem.cc",  "launchplan/ProgramFile.cc",
                           "launchplan/ReadItemFile.cc",    "lists/BundleExecutable.cc",  "lists/StartWarning.cc", "loginitemswindow/ShownItems.cc",
                           "loginwindow/Launch.cc"};
    // GLib's regular expressions: GCC 12's std::regex warns of its own
    // members as maybe uninitialized in an optimized build.
    GRegex *start = g_regex_new(
        R"((\*error = |\bfail\(|\bFail\(\w+, |state = |skipEntry\(|problem = |return (?="it))((?:"(?:[^"\\]|\\.)*"|[^;"])*))",
        G_REGEX_OPTIMIZE, static_cast<GRegexMatchFlags>(0), nullptr);
    GRegex *quoted = g_regex_new(R"re("((?:[^"\\]|\\.)*)")re", static_cast<GRegexCompileFlags>(0),
                                 static_cast<GRegexMatchFlags>(0), nullptr);
    GRegex *escape = g_regex_new(R"(\\(.))", static_cast<GRegexCompileFlags>(0), static_cast<GRegexMatchFlags>(0),
                                 nullptr);
    std::vector<std::string> phrases;
    for (const char *file : files) {
        std::ifstream in(std::string(LOGINNOTICE_SOURCE_DIR) + "/" + file);
        EXPECT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        GMatchInfo *statements = nullptr;
        g_regex_match(start, source.c_str(), static_cast<GRegexMatchFlags>(0), &statements);
        for (; g_match_info_matches(statements); g_match_info_next(statements, nullptr)) {
            gchar *statement = g_match_info_fetch(statements, 2);
            GMatchInfo *literal = nullptr;
            if (g_regex_match(quoted, statement, static_cast<GRegexMatchFlags>(0), &literal)) {
                gchar *words = g_match_info_fetch(literal, 1);
                gchar *phrase = g_regex_replace(escape, words, -1, 0, "\\1", static_cast<GRegexMatchFlags>(0),
                                                nullptr);
                if (phrase != nullptr && phrase[0] != '\0') phrases.push_back(phrase);
                g_free(phrase);
                g_free(words);
            }
            g_match_info_free(literal);
            g_free(statement);
        }
        g_match_info_free(statements);
    }
    g_regex_unref(escape);
    g_regex_unref(quoted);
    g_regex_unref(start);
    return phrases;
}

TEST(PlanPhrases, EveryPhraseInTheSourcesIsInTheTable) {
    // Given their id where they are made, not by their words: the launcher
    // entry's verdict said for each item it keeps from starting.
    const char *namedWhereMade[] = {"not started at login: "};
    std::vector<std::string> phrases = PhrasesInSources();
    ASSERT_GT(phrases.size(), 40u) << "the sources' phrases were not found";
    for (const std::string &phrase : phrases) {
        bool held = false;
        for (const PhraseCase &c : kPhrases) held = held || std::string(c.phrase).find(phrase) != std::string::npos;
        for (const char *named : namedWhereMade) held = held || phrase == named;
        EXPECT_TRUE(held) << "\"" << phrase << "\" has no case in kPhrases, so nothing checks its id";
    }
}

TEST_F(PlanReasonTest, WordsOfNoKnownKindAreOther) {
    std::string subject = "left over";
    EXPECT_EQ(ClassifyPlanProblem("something new happened", &subject), PlanReason::kOther);
    EXPECT_EQ(subject, "");
}

}  // namespace
