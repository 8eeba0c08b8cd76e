// Autostart entries turned off and on, and commands added and edited, over
// real files in temporary XDG folders, read back as the desktops and the
// planner read them.
#include "AutostartEdit.h"
#include "AutostartEntries.h"
#include "LaunchItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns autostart entries off and on, and adds, reads and edits commands, in a private pair of
// folders, then checks both the files left on disk and what the entry judge and the launch planner
// make of them. Environment variables point the code at those folders; they stay set after a test,
// and the next one points them at a root of its own. The user's folder does not exist at first, so
// after a refused call an empty listing of it shows that nothing was written.
class AutostartEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/autostart-edit-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        user_ = root_ + "/home/autostart";
        system_ = root_ + "/etc/autostart";
        // Only the system folder is made here. Tests get the user's folder from Write or from the
        // code under test, so that code also has to cope when it is missing.
        fs::create_directories(system_);
        setenv("XDG_CONFIG_HOME", (root_ + "/home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ + "/etc").c_str(), 1);
        // A fixed desktop and search path keep results independent of the machine: X-GNOME keys
        // count only under GNOME, and programs such as true and sh are looked up in these two
        // folders.
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        setenv("PATH", "/usr/bin:/bin", 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened reads as "", so comparing the result with a non-empty text also
    // checks that the file is there.
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string &path, const std::string &text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The value of key in the [Desktop Entry] group of path, "" when absent.
    static std::string Key(const std::string &path, const char *key) {
        // KEEP_TRANSLATIONS matters: without it GLib drops keys such as Name[de] that do not fit
        // the current locale, and the checks on translations would see "". The value is returned
        // raw, with its escapes left as written. A file that does not load also gives "", so ""
        // alone does not prove that the file exists without the key.
        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
        if (!g_key_file_load_from_file(keys.get(), path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) return "";
        gchar *value = g_key_file_get_value(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        std::string text = value != nullptr ? value : "";
        g_free(value);
        return text;
    }
    static std::vector<std::string> Files(const std::string &folder) {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder, so a missing folder counts as an empty
        // one. The names are sorted below because the iteration order is unspecified.
        if (!fs::exists(folder)) return names;
        for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, user_, system_;
};

const char kSystemTray[] =
    "[Desktop Entry]\nType=Application\nName=Tray\nName[de]=Leiste\nExec=true --tray\nIcon=tray\n";

TEST_F(AutostartEditTest, ASystemEntryTurnedOffIsOverriddenAndTurnedOnAgain) {
    std::string system = system_ + "/tray.desktop";
    Write(system, kSystemTray);
    std::string error;
    // The call is given the system path, but the change must land in the user's folder under the
    // same file name, since that is how a user's entry takes precedence over the system's.
    ASSERT_TRUE(SetAutostartTurnedOff(system, true, &error)) << error;
    std::string override = user_ + "/tray.desktop";
    // The desktops' own tools show the override under the entry's name.
    EXPECT_EQ(Key(override, "Hidden"), "true");
    EXPECT_EQ(Key(override, "Name"), "Tray");
    EXPECT_EQ(Key(override, "Name[de]"), "Leiste");
    EXPECT_EQ(Key(override, "Exec"), "true --tray");
    struct stat st;
    ASSERT_EQ(stat(override.c_str(), &st), 0);
    // The mask covers the special bits as well as the permissions. A file made through mkstemp and
    // moved into place without a chmod would show up here as 0600.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Compared byte for byte, so even a harmless rewrite of the system's file fails.
    EXPECT_EQ(Read(system), kSystemTray);
    AutostartEntry judged = JudgeAutostartEntry(override);
    EXPECT_FALSE(judged.starts);
    EXPECT_TRUE(judged.turnedOff);

    // Turned on through either path: the override goes, the package's entry starts.
    ASSERT_TRUE(SetAutostartTurnedOff(override, false, &error)) << error;
    // Apart from Hidden the override only repeated the system entry, so turning it on removes the
    // file instead of leaving a copy that would mask later changes to the system's.
    EXPECT_EQ(Files(user_), std::vector<std::string>{});
    EXPECT_EQ(Read(system), kSystemTray);
    EXPECT_TRUE(JudgeAutostartEntry(system).starts);
}

TEST_F(AutostartEditTest, TurningOnKeepsWhatAnOverrideAddsAndMakesWhatIsOffStart) {
    Write(system_ + "/tray.desktop", kSystemTray);
    Write(system_ + "/off.desktop", "[Desktop Entry]\nType=Application\nName=Off\nExec=true\nHidden=true\n");
    Write(system_ + "/gnome-off.desktop",
          "[Desktop Entry]\nType=Application\nName=G\nExec=true\nX-GNOME-Autostart-enabled=false\n");
    // Each row gives the user's file before the call and what is left after it. For example,
    // off.desktop has no user file and Hidden=true in the system's, so the only way to start it is
    // a new user file with Hidden=false. An expected "" means that the key is gone.
    const struct {
        const char *name;
        const char *file;
        const char *userText;  // the user's entry before; "" for none
        bool kept;             // the user's entry stays
        const char *hidden;    // its Hidden afterwards
        const char *gnome;     // its X-GNOME-Autostart-enabled afterwards
    } cases[] = {
        {"the docs' one-line override", "tray.desktop", "[Desktop Entry]\nHidden=true\n", false, "", ""},
        {"an override that also changes Exec", "tray.desktop",
         "[Desktop Entry]\nType=Application\nName=Tray\nExec=true --quiet\nHidden=true\n", true, "", ""},
        {"GNOME's way of turning it off", "tray.desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false,
         "", ""},
        {"a system entry off by itself", "off.desktop", "", true, "false", ""},
        {"a system entry off for GNOME", "gnome-off.desktop", "", true, "", "true"},
        {"the user's own entry", "mine.desktop",
         "[Desktop Entry]\n# keep me\nType=Application\nName=Mine\nExec=true\nHidden=true\n", true, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows share tray.desktop, so a file kept by one row would become the override of
        // the next. Nothing is cleared after the last row: the check below the loop reads
        // mine.desktop, so that row has to stay last.
        fs::remove_all(user_);
        std::string own = user_ + "/" + c.file;
        if (c.userText[0] != '\0') Write(own, c.userText);
        // The call gets the user's file when the row has one and the system's otherwise, so
        // turning on is tried through both kinds of path.
        std::string shown = c.userText[0] != '\0' ? own : system_ + "/" + c.file;
        std::string error;
        ASSERT_TRUE(SetAutostartTurnedOff(shown, false, &error)) << error;
        EXPECT_EQ(fs::exists(own), c.kept);
        if (c.kept) {
            EXPECT_EQ(Key(own, "Hidden"), c.hidden);
            EXPECT_EQ(Key(own, "X-GNOME-Autostart-enabled"), c.gnome);
        }
        // Judges the file that now decides: the user's if it was kept, else the system's that it
        // no longer covers.
        EXPECT_TRUE(JudgeAutostartEntry(c.kept ? own : system_ + "/" + c.file).starts);
    }
    // Comments of the user's own entry survive the rewrite.
    EXPECT_NE(Read(user_ + "/mine.desktop").find("# keep me"), std::string::npos);
}

TEST_F(AutostartEditTest, OnlyAutostartEntriesAreTurnedOff) {
    // Three ways to be no autostart entry: a proper desktop file outside both folders, a file in
    // the folder without the .desktop ending, and a path where nothing exists.
    Write(root_ + "/elsewhere/tray.desktop", kSystemTray);
    Write(system_ + "/notes.txt", "text");
    for (const std::string &path : {root_ + "/elsewhere/tray.desktop", system_ + "/notes.txt",
                                    system_ + "/gone.desktop"}) {
        std::string error;
        EXPECT_FALSE(SetAutostartTurnedOff(path, true, &error)) << path;
        EXPECT_NE(error, "") << path;
    }
    EXPECT_EQ(Files(user_), std::vector<std::string>{});
}

TEST_F(AutostartEditTest, AnAddedCommandIsAnEntryThePlannerStartsWithTheWordsTyped) {
    // The command mixes what an Exec line treats specially: quotes, a dollar sign, a percent sign,
    // which starts a field code there, and a blank inside a quoted part. Four words must come out,
    // the last being --flag=a b without its quotes.
    CustomCommand command{"Sync Notes", "sh -c 'echo \"$HOME\" 100%' --flag=\"a b\"", "Keeps notes in step", 5};
    std::string path, error;
    ASSERT_TRUE(AddCustomCommand(command, &path, &error)) << error;
    EXPECT_EQ(path, user_ + "/sync-notes.desktop");
    EXPECT_EQ(Files(user_), std::vector<std::string>{"sync-notes.desktop"});  // no temporary left
    EXPECT_EQ(Key(path, "Type"), "Application");
    EXPECT_EQ(Key(path, "Name"), "Sync Notes");
    EXPECT_EQ(Key(path, "Comment"), "Keeps notes in step");
    EXPECT_EQ(Key(path, "X-GNOME-Autostart-Delay"), "5");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    LaunchPlan plan;
    ASSERT_TRUE(PlanLaunchItem(path, OwnersFor(false), &plan, &error)) << error;
    // The planner gives the program as a full path, so the expected first word is looked up in the
    // same PATH rather than written out.
    gchar *sh = g_find_program_in_path("sh");
    EXPECT_EQ(plan.words, (std::vector<std::string>{sh, "-c", "echo \"$HOME\" 100%", "--flag=a b"}));
    g_free(sh);
    EXPECT_EQ(plan.delay, 5);

    // The command text is not compared with what was typed, because its quoting may differ.
    // Writing it back and planning again checks what counts, that the same words start.
    CustomCommand read;
    ASSERT_TRUE(ReadCustomCommand(path, &read, &error)) << error;
    EXPECT_EQ(read.name, command.name);
    EXPECT_EQ(read.comment, command.comment);
    EXPECT_EQ(read.delay, 5);
    // Written back unchanged, the same words start.
    ASSERT_TRUE(EditCustomCommand(path, read, &error)) << error;
    LaunchPlan again;
    ASSERT_TRUE(PlanLaunchItem(path, OwnersFor(false), &again, &error)) << error;
    EXPECT_EQ(again.words, plan.words);
    EXPECT_TRUE(IsEditableCommand(path));
}

TEST_F(AutostartEditTest, AnAddedCommandNeverReplacesOrOverridesAnEntry) {
    Write(system_ + "/tray.desktop", kSystemTray);
    Write(user_ + "/notes.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    // The rows build on each other, so their order matters: notes.desktop exists beforehand, the
    // first Notes becomes notes-2 and the second notes-3. File names keep only plain letters, so
    // "Über!!" gives ber, and "!!!", which leaves nothing, falls back to command.
    const struct {
        const char *name;
        const char *file;
    } cases[] = {
        {"Notes", "notes-2.desktop"},
        {"Notes", "notes-3.desktop"},
        {"Tray", "tray-2.desktop"},  // tray.desktop would hide the system entry
        {"Über!!", "ber.desktop"},
        {"!!!", "command.desktop"},
    };
    for (const auto &c : cases) {
        std::string path, error;
        ASSERT_TRUE(AddCustomCommand({c.name, "true", "", 0}, &path, &error)) << error;
        EXPECT_EQ(path, user_ + "/" + c.file);
        // Only the file name is simplified; the entry's Name keeps the text as typed, "Über!!"
        // included.
        EXPECT_EQ(Key(path, "Name"), c.name);
    }
    EXPECT_EQ(Key(user_ + "/notes.desktop", "Name"), "Mine");
    EXPECT_EQ(Read(system_ + "/tray.desktop"), kSystemTray);
}

TEST_F(AutostartEditTest, BadInputIsRefusedAndNothingIsWritten) {
    // The table runs twice, first against adding and then against editing. The line breaks matter
    // most: written as it is, "Tray\nExec=rm -rf ~" would put a second Exec line into the entry.
    const struct {
        const char *what;
        CustomCommand command;
    } cases[] = {
        {"no name", {"  ", "true", "", 0}},
        {"a line break in the name", {"Tray\nExec=rm -rf ~", "true", "", 0}},
        {"a line break in the comment", {"Tray", "true", "ok\n[Desktop Entry]\nExec=evil", 0}},
        {"a carriage return in the command", {"Tray", "true\rHidden=true", "", 0}},
        {"a tab in the name", {"Tr\tay", "true", "", 0}},
        {"text that is not UTF-8", {"Tr\xff", "true", "", 0}},
        {"no command", {"Tray", "", "", 0}},
        {"only blanks for a command", {"Tray", "   ", "", 0}},
        {"an open quote", {"Tray", "sh -c 'exit", "", 0}},
        {"a delay below zero", {"Tray", "true", "", -1}},
        {"a delay above an hour", {"Tray", "true", "", kLongestCommandDelay + 1}},
    };
    for (const auto &c : cases) {
        std::string path, error;
        EXPECT_FALSE(AddCustomCommand(c.command, &path, &error)) << c.what;
        EXPECT_NE(error, "") << c.what;
        // The message must fit on one line even when the refused text itself holds a line break.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
    EXPECT_EQ(Files(user_), std::vector<std::string>{});
    // An edit refused leaves the entry as it was.
    std::string path, error;
    ASSERT_TRUE(AddCustomCommand({"Tray", "true", "", 0}, &path, &error)) << error;
    std::string before = Read(path);
    for (const auto &c : cases) {
        EXPECT_FALSE(EditCustomCommand(path, c.command, &error)) << c.what;
    }
    // One comparison after all the refused edits is enough, since a change made by any of them
    // would still show.
    EXPECT_EQ(Read(path), before);
}

TEST_F(AutostartEditTest, AnEditKeepsEveryOtherKey) {
    std::string path = user_ + "/tray.desktop";
    Write(path,
          "[Desktop Entry]\n# the user's note\nType=Application\nName=Tray\nName[de]=Leiste\nComment=Old\n"
          "Comment[fr]=Vieux\nExec=true\nIcon=tray\nX-GNOME-Autostart-Delay=9\nX-Other=1\n\n[Desktop Action x]\n"
          "Name=X\nExec=true x\n");
    std::string error;
    // Changes the name and the command, repeats the old comment and sets the delay to 0. A delay
    // of 0 is stored by removing the key, so the old 9 must not remain.
    ASSERT_TRUE(EditCustomCommand(path, {"Panel", "true --panel", "Old", 0}, &error)) << error;
    EXPECT_EQ(Key(path, "Name"), "Panel");
    EXPECT_EQ(Key(path, "Name[de]"), "");  // a translation of the old name would hide the new one
    EXPECT_EQ(Key(path, "Comment"), "Old");
    EXPECT_EQ(Key(path, "Comment[fr]"), "Vieux");  // unchanged, so its translation stays
    EXPECT_EQ(Key(path, "Exec"), "true --panel");
    EXPECT_EQ(Key(path, "X-GNOME-Autostart-Delay"), "");
    EXPECT_EQ(Key(path, "Icon"), "tray");
    EXPECT_EQ(Key(path, "X-Other"), "1");
    std::string text = Read(path);
    EXPECT_NE(text.find("# the user's note"), std::string::npos);
    // Key reads only the main group, so the action group is looked for in the raw text.
    EXPECT_NE(text.find("[Desktop Action x]"), std::string::npos);
}

TEST_F(AutostartEditTest, OnlyPlainCommandsOfTheUsersOwnAreEdited) {
    // Five reasons to refuse: a system file, an override with no command of its own, a command
    // with a field code (%U), an entry that is a link, and a file that is not a regular one.
    Write(system_ + "/tray.desktop", kSystemTray);
    Write(user_ + "/tray.desktop", "[Desktop Entry]\nHidden=true\n");
    Write(user_ + "/files.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=open %U\n");
    Write(user_ + "/link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org\n");
    // Opening a FIFO for reading blocks until a writer comes, so code that opened it without
    // checking the file type would hang the test instead of failing it.
    mkfifo((user_ + "/fifo.desktop").c_str(), 0644);
    for (const std::string &path : {system_ + "/tray.desktop", user_ + "/tray.desktop", user_ + "/files.desktop",
                                    user_ + "/link.desktop", user_ + "/fifo.desktop"}) {
        EXPECT_FALSE(IsEditableCommand(path)) << path;
        std::string error;
        EXPECT_FALSE(EditCustomCommand(path, {"X", "true", "", 0}, &error)) << path;
    }
    CustomCommand read;
    std::string error;
    EXPECT_FALSE(ReadCustomCommand(user_ + "/fifo.desktop", &read, &error));  // refused, never waited on
    EXPECT_EQ(Read(user_ + "/files.desktop"), "[Desktop Entry]\nType=Application\nName=Files\nExec=open %U\n");
}

}  // namespace
