// Every reason the window shows, in German and in French, from the built
// catalogs: a table of items that start nothing, each for its own reason,
// collected as the window collects them, must show no sentence left in
// English, and the dry run's words stay the detail.
#include "ListEdit.h"
#include "MessageDetail.h"
#include "PrefsFixture.h"
#include "ReasonText.h"
#include "ShownItems.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <libintl.h>
#include <sys/stat.h>

namespace {

// Switches the messages' language: gettext reads LANGUAGE again once the
// domain is set anew.
void UseLanguage(const char *language) {
    setenv("LANGUAGE", language, 1);
    textdomain("loginitems-window");
}

class ReasonLanguagesTest : public PrefsTest {
  protected:
    void SetUp() override {
        PrefsTest::SetUp();
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        bindtextdomain("loginitems-window", LOGINITEMS_WINDOW_CATALOGS);
        bind_textdomain_codeset("loginitems-window", "UTF-8");
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        setenv("PATH", "/usr/bin:/bin", 1);
    }
    void TearDown() override {
        UseLanguage("");
        PrefsTest::TearDown();
    }

    std::string Write(const std::string &relative, const std::string &text, mode_t mode = 0644) {
        std::string path = root_ + "/" + relative;
        WriteFileBytes(path, text);
        chmod(path.c_str(), mode);
        return path;
    }

    // The reason of each item that starts nothing, by its path.
    std::map<std::string, std::string> Reasons() {
        std::vector<std::string> problems;
        std::map<std::string, std::string> reasons;
        for (const ShownItem &item : CollectShownItems(&problems)) {
            if (!item.starts) reasons[item.path] = item.reason;
        }
        return reasons;
    }
};

TEST_F(ReasonLanguagesTest, NoReasonIsLeftInEnglish) {
    std::string program = Write("items/agent", "#!/bin/sh\n", 0755);
    std::string entries;
    for (const std::string &path : {
             root_ + "/items/gone",
             Write("items/sync.desktop", "[Desktop Entry]\nType=Application\nExec=syncthing-not-here\n"),
             Write("items/kde.desktop", "[Desktop Entry]\nType=Application\nExec=true\nOnlyShowIn=KDE;\n"),
             Write("items/hidden.desktop", "[Desktop Entry]\nType=Application\nExec=true\nHidden=true\n"),
             Write("items/notes.txt", "text"),
             Write("items/link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n"),
             program,
         }) {
        entries += Entry(path, false);
    }
    entries += Entry(program, false);  // an earlier listing starts it
    entries += Entry(Write("items/off", "#!/bin/sh\n", 0755), false, "<key>Disabled</key><true/>");
    WriteFileBytes(UserListPath(), ListDocument(entries));
    Write("home/autostart/off.desktop", "[Desktop Entry]\nType=Application\nExec=true\nX-GNOME-Autostart-enabled=false\n");
    // No launcher entry: the program that would start says its list does not.
    UseLanguage("");
    std::map<std::string, std::string> english = Reasons();
    ASSERT_EQ(english.size(), 9u);
    for (const char *language : {"de", "fr"}) {
        UseLanguage(language);
        std::map<std::string, std::string> translated = Reasons();
        ASSERT_EQ(translated.size(), english.size()) << language;
        for (const auto &[path, reason] : translated) {
            EXPECT_NE(reason, "") << language << " " << path;
            EXPECT_NE(reason, english[path]) << language << " " << path << " is in English";
        }
    }
}

// The English words (of four letters or more) of english found in
// translated, but for those of the paths named in both.
std::set<std::string> EnglishWordsLeft(const std::string &translated, const std::string &english,
                                       const std::string &paths) {
    auto words = [](const std::string &text) {
        std::set<std::string> found;
        std::string run;
        for (char c : text + " ") {
            if (g_ascii_isalpha(c)) {
                run += c;
                continue;
            }
            if (run.size() >= 4) found.insert(run);
            run.clear();
        }
        return found;
    };
    std::set<std::string> named = words(paths), left;
    for (const std::string &word : words(english)) {
        if (named.count(word) == 0 && words(translated).count(word) != 0) left.insert(word);
    }
    return left;
}

// A warning or refusal in German and French: its message has no English
// word of the English one left in it (a sentence in one language, not the
// planner's words inline), and the technical words are the detail, as in
// English.
TEST_F(ReasonLanguagesTest, RefusalsAndWarningsKeepTheirEnglishToTheDetail) {
    std::string plain = Write("items/notes.txt", "text");
    const struct {
        const char *name;
        std::function<std::string()> text;  // the message with its detail, as the window is handed it
    } cases[] = {
        {"added, not executable",
         [&] {
             std::string stored, warning, error;
             EXPECT_TRUE(AddListedItem(plain, &stored, &warning, &error)) << error;
             WriteFileBytes(UserListPath(), ListDocument(""));
             return warning;
         }},
        {"added, typed with a ~",
         [&] {
             std::string stored, warning, error;
             EXPECT_TRUE(AddListedItem("~/notes", &stored, &warning, &error)) << error;
             WriteFileBytes(UserListPath(), ListDocument(""));
             return warning;
         }},
        {"your list unreadable",
         [&] {
             WriteFileBytes(UserListPath(), "<plist><array><dict>damaged");
             std::vector<std::string> problems;
             CollectShownItems(&problems);
             WriteFileBytes(UserListPath(), ListDocument(""));
             return problems.empty() ? std::string() : problems[0];
         }},
        {"your list writable by others",
         [&] {
             WriteFileBytes(UserListPath(), ListDocument(Entry(plain, false)));
             chmod(UserListPath().c_str(), 0666);
             std::vector<std::string> problems;
             CollectShownItems(&problems);
             chmod(UserListPath().c_str(), 0644);
             return problems.empty() ? std::string() : problems[0];
         }},
    };
    for (const auto &c : cases) {
        UseLanguage("");
        std::string english, englishDetail;
        SplitDetail(c.text(), &english, &englishDetail);
        ASSERT_NE(english, "") << c.name;
        EXPECT_NE(englishDetail, "") << c.name << ": the technical words are its detail";
        for (const char *language : {"de", "fr"}) {
            UseLanguage(language);
            std::string message, detail;
            SplitDetail(c.text(), &message, &detail);
            EXPECT_NE(message, english) << language << " " << c.name;
            EXPECT_EQ(EnglishWordsLeft(message, english + " " + englishDetail, root_ + " " + plain),
                      std::set<std::string>{})
                << language << " " << c.name << ": " << message;
            EXPECT_EQ(detail, englishDetail) << language << " " << c.name;
        }
    }
}

TEST_F(ReasonLanguagesTest, EverySentenceHasATranslation) {
    for (int id = static_cast<int>(PlanReason::kOther); id <= static_cast<int>(PlanReason::kEachUser); id++) {
        auto reason = static_cast<PlanReason>(id);
        UseLanguage("");
        std::string english = ReasonSentence(reason, "syncthing", "it went wrong");
        for (const char *language : {"de", "fr"}) {
            UseLanguage(language);
            EXPECT_NE(ReasonSentence(reason, "syncthing", "it went wrong"), english) << language << " " << id;
        }
    }
}

}  // namespace
