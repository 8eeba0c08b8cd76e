// Each desktop's rules for its autostart entries, as a table: the desktop
// named in XDG_CURRENT_DESKTOP, the entry's keys, the verdict.
#include "AutostartRules.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// One row of the rule table. It stays an aggregate, so rows fill the members in this order, and
// the default on the last one lets most rows leave it out.
struct RuleCase {
    const char *name;
    // Handed to the judging function as an argument, so the test never touches its own
    // environment. It may be a colon-separated list, as in "ubuntu:GNOME", where the second name
    // is enough to match OnlyShowIn. The empty string stands for a session that names no desktop.
    const char *desktop;  // XDG_CURRENT_DESKTOP
    // Pasted unchanged onto the end of the entry's text, so each key needs its own newline. One
    // string may hold several keys, as the override rows do.
    const char *keys;     // the [Desktop Entry] group's keys beside Type, Name and Exec
    AutostartVerdict verdict;
    // Only a part of the real detail has to be given here. The word CONFIG is replaced by the
    // test's temporary folder before comparing, since that path differs on each run.
    const char *detail;   // held in the judgement's detail; "" for nothing asked
    // Compared for every row, so leaving it out asserts that the verdict does not hang on a
    // setting.
    bool dependsOnSetting = false;
};

// Each name becomes part of a test's name, so a new row needs a unique one made of letters and
// digits; GoogleTest rejects duplicates and characters such as spaces or hyphens. Many rows come
// in pairs, one for a desktop that obeys a key and one for a desktop that ignores it, so a rule
// widened to all desktops by mistake fails somewhere.
const RuleCase kCases[] = {
    // The XDG rules, which every desktop keeps.
    {"PlainStartsEverywhere", "", "", AutostartVerdict::kStarts, ""},
    {"HiddenIsOff", "GNOME", "Hidden=true\n", AutostartVerdict::kHidden, "Hidden=true"},
    {"HiddenFalseStarts", "GNOME", "Hidden=false\n", AutostartVerdict::kStarts, ""},
    {"OnlyShowInOtherDesktop", "GNOME", "OnlyShowIn=KDE;\n", AutostartVerdict::kNotForDesktop,
     "OnlyShowIn=KDE; (XDG_CURRENT_DESKTOP is GNOME)"},
    {"OnlyShowInThisDesktop", "GNOME", "OnlyShowIn=GNOME;\n", AutostartVerdict::kStarts, ""},
    {"OnlyShowInSecondName", "ubuntu:GNOME", "OnlyShowIn=GNOME;\n", AutostartVerdict::kStarts, ""},
    {"NotShowInThisDesktop", "KDE", "NotShowIn=KDE;\n", AutostartVerdict::kNotForDesktop, "NotShowIn=KDE;"},
    {"OnlyShowInWithoutDesktop", "", "OnlyShowIn=GNOME;\n", AutostartVerdict::kNotForDesktop,
     "XDG_CURRENT_DESKTOP is not set"},
    {"UnknownDesktopIgnoresGnomeEnabled", "Sway", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kStarts,
     ""},
    {"UnknownDesktopIgnoresRunHook", "Sway", "RunHook=1\n", AutostartVerdict::kStarts, ""},
    // Xfce: its override, its logout hook, and no GNOME keys.
    {"XfceOverrideWinsOverOnlyShowIn", "XFCE", "OnlyShowIn=GNOME;\nX-XFCE-Autostart-Override=true\n",
     AutostartVerdict::kStarts, "X-XFCE-Autostart-Override=true"},
    {"XfceOverrideWinsOverNotShowIn", "XFCE", "NotShowIn=XFCE;\nX-XFCE-Autostart-Override=true\n",
     AutostartVerdict::kStarts, "X-XFCE-Autostart-Override=true"},
    {"XfceOverrideKeepsHidden", "XFCE", "Hidden=true\nX-XFCE-Autostart-Override=true\n", AutostartVerdict::kHidden,
     "Hidden=true"},
    {"XfceWithoutOverrideKeepsOnlyShowIn", "XFCE", "OnlyShowIn=GNOME;\n", AutostartVerdict::kNotForDesktop,
     "OnlyShowIn=GNOME;"},
    {"OverrideMeansNothingElsewhere", "GNOME", "OnlyShowIn=XFCE;\nX-XFCE-Autostart-Override=true\n",
     AutostartVerdict::kNotForDesktop, "OnlyShowIn=XFCE;"},
    {"XfceIgnoresGnomeEnabled", "XFCE", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kStarts, ""},
    {"XfceRunsRunHookAtLogout", "XFCE", "RunHook=1\n", AutostartVerdict::kAtLogout, "RunHook=1"},
    {"XfceRunHookZeroIsLogin", "XFCE", "RunHook=0\n", AutostartVerdict::kStarts, ""},
    // GNOME and the desktops built on it.
    {"GnomeReadsEnabled", "GNOME", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    {"GnomeEnabledTrueStarts", "GNOME", "X-GNOME-Autostart-enabled=true\n", AutostartVerdict::kStarts, ""},
    {"UnityReadsGnomeEnabled", "Unity", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    {"BudgieReadsGnomeEnabled", "Budgie:GNOME", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    {"CinnamonReadsGnomeEnabled", "X-Cinnamon", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    {"GnomeIgnoresRunHook", "GNOME", "RunHook=1\n", AutostartVerdict::kStarts, ""},
    {"GnomeConditionDependsOnASetting", "GNOME", "AutostartCondition=GSettings org.gnome.desktop.a11y enable\n",
     AutostartVerdict::kStarts, "AutostartCondition=GSettings org.gnome.desktop.a11y enable: depends on a setting",
     true},
    // GNOME's conditions on a file, read under XDG_CONFIG_HOME (which holds
    // "setup-done" here), whatever the path begins with.
    {"GnomeUnlessExistsFileThere", "GNOME", "AutostartCondition=unless-exists setup-done\n",
     AutostartVerdict::kConditionUnmet, "AutostartCondition=unless-exists setup-done: CONFIG/setup-done exists"},
    {"GnomeUnlessExistsFileMissing", "GNOME", "AutostartCondition=unless-exists not-here\n",
     AutostartVerdict::kStarts, "AutostartCondition=unless-exists not-here: CONFIG/not-here does not exist"},
    {"GnomeIfExistsFileThere", "GNOME", "AutostartCondition=if-exists setup-done\n", AutostartVerdict::kStarts,
     "AutostartCondition=if-exists setup-done: CONFIG/setup-done exists"},
    {"GnomeIfExistsFileMissing", "GNOME", "AutostartCondition=if-exists not-here\n",
     AutostartVerdict::kConditionUnmet, "AutostartCondition=if-exists not-here: CONFIG/not-here does not exist"},
    {"GnomeConditionFileUnderConfigEvenWithSlash", "GNOME", "AutostartCondition=unless-exists /setup-done\n",
     AutostartVerdict::kConditionUnmet, "CONFIG/setup-done exists"},
    {"GnomeConditionWithoutFileDependsOnASetting", "GNOME", "AutostartCondition=if-exists\n",
     AutostartVerdict::kStarts, "AutostartCondition=if-exists: depends on a setting", true},
    {"GnomeTurnedOffBeforeItsCondition", "GNOME",
     "X-GNOME-Autostart-enabled=false\nAutostartCondition=if-exists setup-done\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    {"MateReadsUnlessExists", "MATE", "AutostartCondition=unless-exists setup-done\n",
     AutostartVerdict::kConditionUnmet, "CONFIG/setup-done exists"},
    {"CinnamonReadsIfExists", "X-Cinnamon", "AutostartCondition=if-exists not-here\n",
     AutostartVerdict::kConditionUnmet, "CONFIG/not-here does not exist"},
    {"XfceIgnoresUnlessExists", "XFCE", "AutostartCondition=unless-exists setup-done\n", AutostartVerdict::kStarts,
     ""},
    {"KdeIgnoresUnlessExists", "KDE", "AutostartCondition=unless-exists setup-done\n", AutostartVerdict::kStarts,
     ""},
    {"GnomePhaseStarts", "GNOME", "X-GNOME-Autostart-Phase=Applications\n", AutostartVerdict::kStarts,
     "X-GNOME-Autostart-Phase=Applications"},
    {"GnomeIgnoresMateEnabled", "GNOME", "X-MATE-Autostart-enabled=false\n", AutostartVerdict::kStarts, ""},
    // MATE: its own key and GNOME's.
    {"MateReadsItsEnabled", "MATE", "X-MATE-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-MATE-Autostart-enabled=false"},
    {"MateReadsGnomeEnabled", "MATE", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kTurnedOff,
     "X-GNOME-Autostart-enabled=false"},
    // Plasma: its condition and phase, no GNOME keys.
    {"KdeConditionDependsOnASetting", "KDE", "X-KDE-autostart-condition=kdedrc:Module-x:autoload:true\n",
     AutostartVerdict::kStarts, "X-KDE-autostart-condition=kdedrc:Module-x:autoload:true: depends on a setting",
     true},
    {"KdePhaseStarts", "KDE", "X-KDE-autostart-phase=1\n", AutostartVerdict::kStarts, "X-KDE-autostart-phase=1"},
    {"KdeIgnoresGnomeEnabled", "KDE", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kStarts, ""},
    {"KdeIgnoresGnomeCondition", "KDE", "AutostartCondition=GSettings a b\n", AutostartVerdict::kStarts, ""},
    // LXQt: the XDG rules.
    {"LxqtIgnoresGnomeEnabled", "LXQt", "X-GNOME-Autostart-enabled=false\n", AutostartVerdict::kStarts, ""},
    {"LxqtKeepsNotShowIn", "LXQt", "NotShowIn=LXQt;\n", AutostartVerdict::kNotForDesktop, "NotShowIn=LXQt;"},
    {"DesktopNamesInAnyCase", "xfce", "RunHook=1\n", AutostartVerdict::kAtLogout, "RunHook=1"},
};

// A config folder holding the file "setup-done", as GNOME's initial setup
// leaves one.
class AutostartRulesTest : public ::testing::TestWithParam<RuleCase> {
  protected:
    // Runs before each row, so every row gets a folder of its own. If the folder cannot be made,
    // the fatal assertion keeps the test body from running.
    void SetUp() override {
        // A writable array and not a pointer to the literal, because mkdtemp overwrites the six X
        // characters in place.
        char pattern[] = "/tmp/autostart-rules-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Copied into the fixture because the array ends with this method, while the body and
        // TearDown still need the path.
        config_ = pattern;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the body runs.
        std::ofstream(config_ + "/setup-done") << "yes\n";
    }
    // Also runs after a failed body, so failing rows leave no folders behind. The removal is
    // recursive because the folder is not empty.
    void TearDown() override { std::filesystem::remove_all(config_); }
    // Used twice by the body: as the config folder given to the judge, and as the text put in
    // place of CONFIG.
    std::string config_;
};

// Builds a key file in memory from the row, judges it for the row's desktop and compares verdict,
// detail and setting flag. The only thing on disk is the folder the conditions look in.
TEST_P(AutostartRulesTest, JudgesAsTheDesktopDoes) {
    const RuleCase &rule = GetParam();
    // The row's keys come last so that they fall into the one open group. For "HiddenIsOff" the
    // text ends with "Exec=true" and then "Hidden=true".
    std::string text = std::string("[Desktop Entry]\nType=Application\nName=Tray\nExec=true\n") + rule.keys;
    // The deleter frees the key file even when the assertion below leaves the body early.
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
    ASSERT_TRUE(g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
    AutostartJudgement judgement = JudgeAutostartKeys(keys.get(), rule.desktop, config_);
    // A mismatch here does not stop the test, so the detail, which explains the verdict, is still
    // checked and printed.
    EXPECT_EQ(judgement.verdict, rule.verdict);
    std::string detail = rule.detail;
    // Only the first CONFIG is replaced, and 6 is the length of that word. "CONFIG/not-here does
    // not exist" becomes the temporary folder's path followed by "/not-here does not exist". A row
    // whose expected text held XDG_CONFIG_HOME would be altered too.
    if (size_t at = detail.find("CONFIG"); at != std::string::npos) detail.replace(at, 6, config_);
    // An empty expected detail is found in any string, so this line alone proves nothing for such
    // rows.
    EXPECT_NE(judgement.detail.find(detail), std::string::npos) << judgement.detail;
    // Closes that gap for plain starts: an entry that starts with nothing to explain must have an
    // empty detail. This is what shows that an ignored key, such as RunHook under GNOME, is not
    // even mentioned.
    if (rule.detail[0] == '\0' && rule.verdict == AutostartVerdict::kStarts) {
        EXPECT_EQ(judgement.detail, "");
    }
    EXPECT_EQ(judgement.dependsOnSetting, rule.dependsOnSetting);
}

// The row's name replaces the default index, so a failure reads as
// "Desktops/AutostartRulesTest.JudgesAsTheDesktopDoes/HiddenIsOff" and one row can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Desktops, AutostartRulesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase> &info) { return info.param.name; });

// A separate table from the rules above, because the delay is read without a desktop or a config
// folder.
struct DelayCase {
    const char *name;
    const char *keys;
    int delay;
};

// A negative number and a word both give 0, the same as no key at all. The last row expects the
// shared constant and not a literal, so it follows a change to the limit, but it tests the cap
// only while that limit is below 999999.
const DelayCase kDelays[] = {
    {"None", "", 0},
    {"Seconds", "X-GNOME-Autostart-Delay=5\n", 5},
    {"Zero", "X-GNOME-Autostart-Delay=0\n", 0},
    {"Negative", "X-GNOME-Autostart-Delay=-3\n", 0},
    {"NotANumber", "X-GNOME-Autostart-Delay=soon\n", 0},
    {"CappedAtAnHour", "X-GNOME-Autostart-Delay=999999\n", kLongestAutostartDelay},
};

// Needs its own class because a parameterised fixture is tied to one parameter type. It has no
// setup, as nothing here reads the disk.
class AutostartDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(AutostartDelayTest, ReadsTheDelay) {
    std::string text = std::string("[Desktop Entry]\nType=Application\nExec=true\n") + GetParam().keys;
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
    // Stops the row if the text does not parse; otherwise the rows that expect 0 could pass on an
    // empty key file.
    ASSERT_TRUE(g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
    EXPECT_EQ(AutostartDelay(keys.get()), GetParam().delay);
}

// The prefix and suite name differ from those of the rule table, so the two sets of tests can be
// filtered apart.
INSTANTIATE_TEST_SUITE_P(Values, AutostartDelayTest, ::testing::ValuesIn(kDelays),
                         [](const ::testing::TestParamInfo<DelayCase> &info) { return info.param.name; });

}  // namespace
