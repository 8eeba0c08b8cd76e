// The window's verdict on every item, over real lists and autostart entries
// in temporary XDG folders: start order, the launcher's own entry, items
// delivered once, each desktop's rules, and your list's on/off switch.
#include "ListEdit.h"
#include "LoginItemsNames.h"
#include "PrefsFixture.h"
#include "ShownItems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// `true` exits with success whatever its arguments, so this entry names a program that is found on
// the PATH set below and does nothing when run.
const char kLauncher[] = "[Desktop Entry]\nType=Application\nName=Login Items\nExec=true launch\n";

// Gives each test the launcher's entry among the system's autostart files, GNOME as the desktop
// and one program to list. Both lists start out unwritten, so a test's rows are what it adds plus
// one for the launcher.
class ShownItemsTest : public PrefsTest {
  protected:
    void SetUp() override {
        PrefsTest::SetUp();
        // Fixed here so that the verdicts do not depend on the session running the tests. A test
        // about another desktop sets the variable again after this.
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("LANGUAGE", "", 1);
        // As an install lays it out: the launcher's entry among the system's.
        WriteFileBytes(system_ + "/autostart/loginitems-launch.desktop", kLauncher);
        // The base name "agent" matters: tests look the item up by it and expect the word in error
        // messages.
        program_ = Program("agent");
    }

    // Creates a script that does nothing under items/ and returns its absolute path. The same name
    // gives the same path again, with the file rewritten.
    std::string Program(const std::string &name) {
        std::string path = root_ + "/items/" + name;
        WriteFileBytes(path, "#!/bin/sh\nexit 0\n");
        // A listed item has to be a program that can be run, and a newly written file need not
        // carry the execute bits.
        chmod(path.c_str(), 0755);
        return path;
    }

    // Every read made through here also checks that collecting met no problem. The check is an
    // EXPECT because gtest's ASSERT macros return without a value, which does not compile in a
    // function returning a vector.
    std::vector<ShownItem> Collect() {
        std::vector<std::string> problems;
        std::vector<ShownItem> items = CollectShownItems(&problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
        return items;
    }

    // Returns the first item with that name, as a pointer into the caller's vector: it holds only
    // while that vector lives unchanged. A missing name is recorded as a failure and gives
    // nullptr, so callers assert on the pointer before using it.
    const ShownItem *Find(const std::vector<ShownItem> &items, const std::string &name) {
        for (const ShownItem &item : items) {
            if (item.name == name) return &item;
        }
        ADD_FAILURE() << name << " is not shown";
        return nullptr;
    }

    std::string program_;
};

TEST_F(ShownItemsTest, ItemsComeInStartOrder) {
    std::string other = Program("helper");
    // The own list is written before the all-users list, yet the all-users item must come first:
    // the order follows the source, not the time of writing.
    WriteFileBytes(UserListPath(), ListDocument(Entry(program_, false)));
    WriteFileBytes(AllUsersListPath(), ListDocument(Entry(other, false)));
    WriteFileBytes(home_ + "/autostart/tray.desktop", "[Desktop Entry]\nType=Application\nName=Tray\nExec=true\n");
    std::vector<ShownItem> items = Collect();
    // One item from each list, Tray and the launcher's own entry make four. This is an ASSERT
    // because the lines below index into the vector.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].source, ItemSource::kAllUsersList);
    EXPECT_EQ(items[1].source, ItemSource::kOwnList);
    EXPECT_EQ(items[2].source, ItemSource::kAutostart);
    EXPECT_EQ(items[2].name, "Tray");
    // The loop covers the launcher's entry too, which is the fourth item and is not named above.
    for (const ShownItem &item : items) EXPECT_TRUE(item.starts) << item.name << ": " << item.state;
}

// Listed items start through the launcher, so whatever keeps its autostart entry from running
// keeps them from starting. Each case stops the entry in another way and expects the reason to fit
// and the detail to name the file.
TEST_F(ShownItemsTest, ListsWhoseLauncherEntryDoesNotRunSayHowToTurnItOn) {
    const struct {
        const char *what;
        const char *override;  // the user's loginitems-launch.desktop; "" for none
        // False removes the system's copy, so that the user's file, or no file at all, decides the
        // case alone.
        bool systemEntry;
        const char *desktop;
        const char *words;  // in the reason
    } cases[] = {
        {"turned off by the docs' override", "[Desktop Entry]\nHidden=true\n", true, "GNOME", "turned off"},
        {"turned off the GNOME way", "[Desktop Entry]\nType=Application\nExec=true\nX-GNOME-Autostart-enabled=false\n",
         false, "GNOME", "turned off"},
        {"not installed", "", false, "GNOME", "Install"},
        {"not for this desktop", "[Desktop Entry]\nType=Application\nExec=true\nOnlyShowIn=KDE;\n", false, "XFCE",
         "not for it"},
        {"kept back by its condition",
         "[Desktop Entry]\nType=Application\nExec=true\nAutostartCondition=if-exists not-here\n", false, "GNOME",
         "condition"},
    };
    // Written once, since the cases differ only in the launcher's entry and the desktop.
    WriteFileBytes(UserListPath(), ListDocument(Entry(program_, false)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the override of the case before. Without this, "not installed" would still find
        // the user's file left by the "turned off the GNOME way" case.
        fs::remove_all(home_ + "/autostart");
        if (c.override[0] != '\0') WriteFileBytes(home_ + "/autostart/loginitems-launch.desktop", c.override);
        if (!c.systemEntry) fs::remove(system_ + "/autostart/loginitems-launch.desktop");
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        std::vector<ShownItem> items = Collect();
        const ShownItem *agent = Find(items, "agent");
        ASSERT_NE(agent, nullptr);
        EXPECT_FALSE(agent->starts);
        // Only a telling fragment is matched, so the rest of the sentence can be reworded without
        // touching the cases.
        EXPECT_NE(agent->reason.find(c.words), std::string::npos) << agent->reason;
        EXPECT_NE(agent->detail.find("loginitems-launch.desktop"), std::string::npos) << agent->detail;
        // Puts back what a case with systemEntry false has deleted, so that the next case starts
        // with the system's copy in place.
        WriteFileBytes(system_ + "/autostart/loginitems-launch.desktop", kLauncher);
    }
}

TEST_F(ShownItemsTest, DeliveredEntriesStartOnce) {
    std::string notice = Program("notice");
    // The user's copy carries the same DeliveryID as the all-users entry below but no EachUser
    // key: it stands for an item already handed to this user.
    WriteFileBytes(UserListPath(),
                   ListDocument(Entry(notice, false, "<key>DeliveryID</key><string>1b4e28ba</string>") +
                                Entry(program_, false)));
    WriteFileBytes(AllUsersListPath(),
                   ListDocument(Entry(notice, false,
                                      "<key>EachUser</key><true/><key>DeliveryID</key><string>1b4e28ba</string>")));
    std::vector<ShownItem> items = Collect();
    // One all-users entry, two own entries and the launcher make four, in start order: index 0 is
    // the all-users listing, 1 the user's copy of it and 2 the plain item.
    ASSERT_EQ(items.size(), 4u);  // the launcher's autostart entry last
    // The all-users listing starts nothing itself: each user's copy does.
    EXPECT_TRUE(items[0].once);
    EXPECT_FALSE(items[0].starts);
    EXPECT_NE(items[0].reason, "");
    EXPECT_TRUE(items[1].once);
    EXPECT_TRUE(items[1].starts) << items[1].state;
    // The plain item sits in the same list as the delivered one, so this shows that "once" comes
    // from the entry's keys and not from its list.
    EXPECT_FALSE(items[2].once);
}

// The same key can give opposite verdicts: X-GNOME-Autostart-enabled=false stops the entry under
// GNOME but not under XFCE, and "unless-exists setup-done" holds it back under GNOME while KDE
// starts it.
TEST_F(ShownItemsTest, AutostartEntriesAreJudgedByTheDesktopsRules) {
    const struct {
        const char *desktop;
        const char *keys;
        bool starts;
        // Tells an entry that was switched off from one that a rule keeps back. Both have starts
        // false, but OnlyShowIn, TryExec, RunHook or a condition must leave this false.
        bool turnedOff;
        // Compared as a whole sentence. It can be filled although the entry starts, as in the
        // GSettings case, where the outcome stays open.
        const char *reason;
    } cases[] = {
        {"XFCE", "OnlyShowIn=GNOME;\nX-XFCE-Autostart-Override=true\n", true, false, ""},
        {"XFCE", "X-GNOME-Autostart-enabled=false\n", true, false, ""},
        {"XFCE", "RunHook=1\n", false, false, "Runs when the session ends, not at login."},
        {"GNOME", "X-GNOME-Autostart-enabled=false\n", false, true, "Turned off."},
        {"GNOME", "OnlyShowIn=XFCE;\n", false, false, "Not for this desktop."},
        {"MATE", "X-MATE-Autostart-enabled=false\n", false, true, "Turned off."},
        {"KDE", "Hidden=true\n", false, true, "Turned off."},
        {"GNOME", "TryExec=syncthing-not-here\n", false, false, "The program syncthing-not-here is not installed."},
        // GNOME's conditions on a file under XDG_CONFIG_HOME, which holds
        // "setup-done"; one on a setting cannot be known here.
        {"GNOME", "AutostartCondition=unless-exists setup-done\n", false, false,
         "Not started while the file setup-done exists."},
        {"GNOME", "AutostartCondition=if-exists not-here\n", false, false,
         "Not started until the file not-here exists."},
        {"GNOME", "AutostartCondition=if-exists setup-done\n", true, false, ""},
        {"KDE", "AutostartCondition=unless-exists setup-done\n", true, false, ""},
        {"GNOME", "AutostartCondition=GSettings org.gnome.desktop.a11y enable\n", true, false,
         "Starts at login, unless a setting of the desktop says otherwise."},
    };
    WriteFileBytes(home_ + "/setup-done", "yes\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.keys);
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        // Each case overwrites the same file, so there is one Tray at a time. The case's keys
        // follow the common lines and so fall into the [Desktop Entry] group.
        WriteFileBytes(home_ + "/autostart/tray.desktop",
                       std::string("[Desktop Entry]\nType=Application\nName=Tray\nExec=true\n") + c.keys);
        std::vector<ShownItem> items = Collect();
        const ShownItem *tray = Find(items, "Tray");
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(tray->starts, c.starts) << tray->state;
        EXPECT_EQ(tray->turnedOff, c.turnedOff);
        EXPECT_EQ(tray->reason, c.reason);
        // The switch must be offered in every case, even for an entry that is off already or does
        // not apply to this desktop.
        EXPECT_TRUE(tray->canTurnOff);
    }
}

TEST_F(ShownItemsTest, AutostartEntriesShowTheirDelayAndWhetherTheyAreEditable) {
    WriteFileBytes(home_ + "/autostart/mine.desktop",
                   "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\nX-GNOME-Autostart-Delay=7\n");
    WriteFileBytes(system_ + "/autostart/tray.desktop", "[Desktop Entry]\nType=Application\nName=Tray\nExec=true\n");
    std::vector<ShownItem> items = Collect();
    const ShownItem *mine = Find(items, "Mine");
    const ShownItem *tray = Find(items, "Tray");
    // Both pointers are checked before either is used, as Find gives nullptr for a name that is
    // not shown.
    ASSERT_TRUE(mine != nullptr && tray != nullptr);
    EXPECT_EQ(mine->delay, 7);
    EXPECT_TRUE(mine->editable);
    EXPECT_FALSE(tray->editable);  // the system's: turned off by an override, not edited
    EXPECT_TRUE(tray->canTurnOff);
}

TEST_F(ShownItemsTest, YourItemTurnedOffKeepsItsKeysAndTurnsOnAgain) {
    std::string extra = "<key>Vendor</key><string>kept</string>";
    // One path is listed twice: index 0 has Hide set and a foreign key, index 1 has neither.
    // Changing the path must keep that difference.
    WriteFileBytes(UserListPath(), ListDocument(Entry(program_, true, extra) + Entry(program_, false)));
    std::string error;
    ASSERT_TRUE(SetListedItemTurnedOff({0, program_, nullptr}, true, &error)) << error;
    ResetService();
    std::string stored = ReadFileBytes(UserListPath());
    EXPECT_NE(stored.find("kept"), std::string::npos);
    std::vector<ShownItem> items = Collect();
    // Two listings and the launcher's entry. The launcher is dropped next because the loop's
    // expectations hold for the listings alone.
    ASSERT_EQ(items.size(), 3u);  // the launcher's autostart entry last
    items.pop_back();
    // Both listings, as `loginitems disable` turns off a path.
    for (const ShownItem &item : items) {
        EXPECT_TRUE(item.turnedOff);
        EXPECT_TRUE(item.canTurnOff);
        EXPECT_FALSE(item.starts);
        EXPECT_EQ(item.reason, "Turned off.");
    }
    // Hide was true before the item was turned off and must come through untouched.
    EXPECT_TRUE(items[0].hide);
    // Turned on through index 1 this time, while the checks below look at index 0: the switch
    // works on the path, whichever of its listings was asked for.
    ASSERT_TRUE(SetListedItemTurnedOff({1, program_, nullptr}, false, &error)) << error;
    ResetService();
    items = Collect();
    EXPECT_FALSE(items[0].turnedOff);
    EXPECT_TRUE(items[0].starts) << items[0].state;
    EXPECT_TRUE(items[0].hide);
    EXPECT_NE(ReadFileBytes(UserListPath()).find("kept"), std::string::npos);
}

TEST_F(ShownItemsTest, ChangesRefusedSayWhyWithoutIndexes) {
    // Refused only when the entry is truly gone, or when two listings of
    // its path differ from it alike and neither is where it was.
    std::string other = Program("helper"), gone = program_ + "-gone";
    // The order sets up the refusals: index 0 now holds another path, while program_ stands at 1
    // with an extra key and at 3 with Hide set. A request for program_ at index 0 therefore has
    // two candidates and nothing to choose between them.
    WriteFileBytes(UserListPath(), ListDocument(Entry(other, false) + Entry(program_, false, "<key>A</key><true/>") +
                                                Entry(other + "3", false) + Entry(program_, true)));
    // Kept as bytes, so that a refused change which merely rewrote the file in another form would
    // also show.
    std::string before = ReadFileBytes(UserListPath());
    const ShownEntry goneEntry{3, gone, nullptr}, twoListings{0, program_, nullptr};
    std::string stored, warning;
    CFOwned removed;
    const struct {
        const char *what;
        std::function<bool(std::string *)> change;
    } cases[] = {
        {"the item is listed already", [&](std::string *e) { return AddListedItem(program_, &stored, &warning, e); }},
        {"the entry gone", [&](std::string *e) { return SetListedItemTurnedOff(goneEntry, true, e); }},
        {"the entry gone, for Hide", [&](std::string *e) { return SetListedItemHidden(goneEntry, true, e); }},
        {"the entry gone, for Remove", [&](std::string *e) { return RemoveListedItem(goneEntry, &removed, e); }},
        {"two listings, for Hide", [&](std::string *e) { return SetListedItemHidden(twoListings, true, e); }},
        {"two listings, for Remove", [&](std::string *e) { return RemoveListedItem(twoListings, &removed, e); }},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(c.change(&error)) << c.what;
        ResetService();
        EXPECT_EQ(ReadFileBytes(UserListPath()), before) << c.what;
        // The window shows no indexes.
        EXPECT_EQ(error.find("index"), std::string::npos) << error;
        // The vanished entry was asked for at index 3, so a number let into the message would show
        // up as " 3". The listed path ending in "helper3" has no space before its digit and does
        // not trip this.
        EXPECT_EQ(error.find(" 3"), std::string::npos) << error;
        EXPECT_NE(error.find("agent"), std::string::npos) << error;
    }
}

// Changes queued one behind another run on the rows the window showed when
// each was asked: an earlier removal has moved the rows below it by then.
TEST_F(ShownItemsTest, QueuedChangesFindTheirEntryAgain) {
    std::vector<std::string> p;
    for (const char *name : {"it00", "it01", "it02"}) p.push_back(Program(name));
    const std::string extra = "<key>Vendor</key><string>kept</string>";
    struct Step {
        enum { kRemove, kHide } verb;
        // Counts rows in the list as it was before the first step, so it is not adjusted for
        // removals made by earlier steps.
        size_t shown;  // the row asked for, as first read
    };
    const struct {
        const char *what;
        std::string list;
        std::vector<Step> steps;
        std::vector<std::pair<std::string, bool>> after;  // paths and Hide flags
    } cases[] = {
        {"two removals", Entry(p[0], false) + Entry(p[1], false) + Entry(p[2], false),
         {{Step::kRemove, 0}, {Step::kRemove, 1}}, {{p[2], false}}},
        {"a removal, then Start minimized below it", Entry(p[0], false) + Entry(p[1], false) + Entry(p[2], false),
         {{Step::kRemove, 0}, {Step::kHide, 2}}, {{p[1], false}, {p[2], true}}},
        {"the last row removed after the first", Entry(p[0], false) + Entry(p[1], false) + Entry(p[2], false),
         {{Step::kRemove, 0}, {Step::kRemove, 2}}, {{p[1], false}}},
        // One path listed twice: the listing whose keys are as shown (the
        // last, here).
        {"a path listed twice, told apart by its keys",
         Entry(p[0], false) + Entry(p[1], false) + Entry(p[0], false, extra),
         {{Step::kRemove, 1}, {Step::kHide, 2}}, {{p[0], false}, {p[0], true}}},
        {"a path listed twice, the other one removed",
         Entry(p[0], false) + Entry(p[1], false) + Entry(p[0], false, extra),
         {{Step::kRemove, 1}, {Step::kRemove, 2}}, {{p[0], false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(UserListPath(), ListDocument(c.list));
        ResetService();
        // Read once, before the steps, and not refreshed between them: this makes the later rows
        // stale, like those of a window with changes still queued.
        std::vector<ShownItem> shown = Collect();
        for (const Step &step : c.steps) {
            const ShownItem &item = shown.at(step.shown);
            // With no all-users items the own list fills the first rows, so a row number here is
            // also an index in the list.
            ASSERT_EQ(item.source, ItemSource::kOwnList);
            // Borrows the item's dictionary without owning it, so the vector `shown` has to
            // outlive each step.
            const ShownEntry entry{item.index, item.path, item.entry.get()};
            std::string error;
            CFOwned removed;
            // In "two removals", it00 goes first and it01, shown at row 1, moves to index 0. Going
            // by the index alone would then remove it02, so the entry has to be found again by its
            // path, and by its keys where the path is listed twice.
            bool done = step.verb == Step::kRemove ? RemoveListedItem(entry, &removed, &error)
                                                   : SetListedItemHidden(entry, true, &error);
            EXPECT_TRUE(done) << error;
        }
        shown.clear();
        ResetService();
        std::vector<std::pair<std::string, bool>> after;
        for (const ShownItem &item : Collect()) {
            // Leaves out the launcher's entry, which Collect also returns.
            if (item.source == ItemSource::kOwnList) after.emplace_back(item.path, item.hide);
        }
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace
