#include "AutostartRules.h"

#include "GLibOwned.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What one desktop reads beyond the XDG keys.
struct DesktopRules {
    const char *name;            // as XDG_CURRENT_DESKTOP names it (any case)
    bool xfceOverride;           // X-XFCE-Autostart-Override=true wins over OnlyShowIn/NotShowIn
    bool runHook;                // RunHook other than 0 runs the entry at logout and the like
    const char *enabledKeys[2];  // any of them false turns the entry off
    const char *conditionKey;    // a condition the desktop checks at login
    bool fileConditions;         // the condition may be "if-exists FILE" or "unless-exists FILE"
    const char *phaseKey;        // the part of the session start it runs in
};

constexpr const char *kGnomeEnabled = "X-GNOME-Autostart-enabled";

// GNOME-based sessions share GNOME's keys; MATE reads its own enabled key
// and GNOME's; Xfce and Plasma read neither.
const DesktopRules kDesktops[] = {
    {"XFCE", true, true, {nullptr, nullptr}, nullptr, false, nullptr},
    {"GNOME", false, false, {kGnomeEnabled, nullptr}, "AutostartCondition", true, "X-GNOME-Autostart-Phase"},
    {"Unity", false, false, {kGnomeEnabled, nullptr}, "AutostartCondition", true, "X-GNOME-Autostart-Phase"},
    {"Budgie", false, false, {kGnomeEnabled, nullptr}, "AutostartCondition", true, "X-GNOME-Autostart-Phase"},
    {"X-Cinnamon", false, false, {kGnomeEnabled, nullptr}, "AutostartCondition", true, "X-GNOME-Autostart-Phase"},
    {"Cinnamon", false, false, {kGnomeEnabled, nullptr}, "AutostartCondition", true, "X-GNOME-Autostart-Phase"},
    {"MATE", false, false, {"X-MATE-Autostart-enabled", kGnomeEnabled}, "AutostartCondition", true,
     "X-MATE-Autostart-Phase"},
    {"KDE", false, false, {nullptr, nullptr}, "X-KDE-autostart-condition", false, "X-KDE-autostart-phase"},
    {"LXQt", false, false, {nullptr, nullptr}, nullptr, false, nullptr},
};

// A desktop this file does not know: the XDG keys only.
constexpr DesktopRules kXdgOnly = {nullptr, false, false, {nullptr, nullptr}, nullptr, false, nullptr};


std::vector<std::string> Desktops(const std::string &currentDesktop) {
    std::vector<std::string> names;
    Strv split(g_strsplit(currentDesktop.c_str(), ":", -1));
    for (char **name = split.get(); *name != nullptr; name++) {
        if (**name != '\0') names.push_back(*name);
    }
    return names;
}

const DesktopRules &RulesFor(const std::vector<std::string> &desktops) {
    for (const std::string &desktop : desktops) {
        for (const DesktopRules &rules : kDesktops) {
            if (g_ascii_strcasecmp(rules.name, desktop.c_str()) == 0) return rules;
        }
    }
    return kXdgOnly;
}

std::string Value(GKeyFile *keys, const char *key) {
    GText value(g_key_file_get_value(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? value.get() : "";
}

bool Has(GKeyFile *keys, const char *key) {
    return g_key_file_has_key(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

// A boolean key as the desktops read it: anything but "true" is false.
bool IsTrue(GKeyFile *keys, const char *key) {
    return g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

bool Lists(GKeyFile *keys, const char *key, const std::string &desktop) {
    Strv names(g_key_file_get_string_list(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr, nullptr));
    for (char **name = names.get(); name && *name != nullptr; name++) {
        if (desktop == *name) return true;
    }
    return false;
}

// OnlyShowIn/NotShowIn as the XDG rule reads them: the first of the
// current desktops either list names decides; else an OnlyShowIn leaves it
// out.
bool ShownIn(GKeyFile *keys, const std::vector<std::string> &desktops) {
    for (const std::string &desktop : desktops) {
        if (Lists(keys, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, desktop)) return true;
        if (Lists(keys, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN, desktop)) return false;
    }
    return !Has(keys, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN);
}

std::string ShowInDetail(GKeyFile *keys, const std::string &currentDesktop) {
    std::string detail;
    for (const char *key : {G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN}) {
        if (Has(keys, key)) detail += std::string(detail.empty() ? "" : ", ") + key + "=" + Value(keys, key);
    }
    return detail + " (XDG_CURRENT_DESKTOP is " + (currentDesktop.empty() ? "not set" : currentDesktop) + ")";
}

void AddDetail(AutostartJudgement *judgement, const std::string &more) {
    judgement->detail += (judgement->detail.empty() ? "" : "; ") + more;
}

// "if-exists FILE" or "unless-exists FILE" (the word in any case, as the
// sessions compare it): *wants whether FILE is to exist, *file FILE. False
// for any other condition, or one without a file.
bool FileCondition(const std::string &condition, bool *wants, std::string *file) {
    for (auto [word, wanted] : {std::pair<const char *, bool>{"if-exists", true}, {"unless-exists", false}}) {
        size_t length = std::strlen(word);
        if (condition.size() <= length || g_ascii_strncasecmp(condition.c_str(), word, length) != 0 ||
            !g_ascii_isspace(condition[length])) {
            continue;
        }
        GText trimmed(g_strstrip(g_strdup(condition.c_str() + length)));
        if (trimmed.get()[0] == '\0') return false;
        *wants = wanted;
        *file = trimmed.get();
        return true;
    }
    return false;
}

}  // namespace

AutostartJudgement JudgeAutostartKeys(GKeyFile *keys, const std::string &currentDesktop,
                                      const std::string &configHome) {
    AutostartJudgement judgement;
    std::vector<std::string> desktops = Desktops(currentDesktop);
    const DesktopRules &rules = RulesFor(desktops);
    auto decide = [&](AutostartVerdict verdict, const std::string &detail) {
        judgement.verdict = verdict;
        judgement.detail = detail;
        return judgement;
    };
    if (IsTrue(keys, G_KEY_FILE_DESKTOP_KEY_HIDDEN)) return decide(AutostartVerdict::kHidden, "Hidden=true");
    if (rules.runHook && Has(keys, "RunHook") && Value(keys, "RunHook") != "0") {
        return decide(AutostartVerdict::kAtLogout, "RunHook=" + Value(keys, "RunHook"));
    }
    bool overridden = rules.xfceOverride && IsTrue(keys, "X-XFCE-Autostart-Override");
    if (!overridden && !ShownIn(keys, desktops)) {
        return decide(AutostartVerdict::kNotForDesktop, ShowInDetail(keys, currentDesktop));
    }
    if (overridden && (Has(keys, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN) || Has(keys, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN))) {
        AddDetail(&judgement, "X-XFCE-Autostart-Override=true: Xfce starts it whatever OnlyShowIn/NotShowIn say");
    }
    for (const char *key : rules.enabledKeys) {
        if (key != nullptr && Has(keys, key) && !IsTrue(keys, key)) {
            return decide(AutostartVerdict::kTurnedOff, std::string(key) + "=" + Value(keys, key));
        }
    }
    if (rules.conditionKey != nullptr && Has(keys, rules.conditionKey)) {
        std::string condition = Value(keys, rules.conditionKey);
        std::string said = std::string(rules.conditionKey) + "=" + condition;
        bool wants = false;
        std::string file;
        if (rules.fileConditions && FileCondition(condition, &wants, &file)) {
            // Under the config folder even when FILE begins with '/', as the
            // sessions build its path.
            GText path(g_build_filename(configHome.c_str(), file.c_str(), nullptr));
            bool exists = g_file_test(path.get(), G_FILE_TEST_EXISTS);
            judgement.conditionFile = file;
            judgement.conditionWantsFile = wants;
            std::string found = said + ": " + path.get() + (exists ? " exists" : " does not exist");
            if (exists != wants) return decide(AutostartVerdict::kConditionUnmet, found);
            AddDetail(&judgement, found);
        } else {
            judgement.dependsOnSetting = true;
            AddDetail(&judgement, said + ": depends on a setting");
        }
    }
    if (rules.phaseKey != nullptr && Has(keys, rules.phaseKey)) {
        AddDetail(&judgement, std::string(rules.phaseKey) + "=" + Value(keys, rules.phaseKey));
    }
    return judgement;
}

int AutostartDelay(GKeyFile *keys) {
    GError *failure = nullptr;
    gint delay = g_key_file_get_integer(keys, G_KEY_FILE_DESKTOP_GROUP, "X-GNOME-Autostart-Delay", &failure);
    if (failure != nullptr) {
        g_error_free(failure);
        return 0;
    }
    return delay <= 0 ? 0 : delay > kLongestAutostartDelay ? kLongestAutostartDelay : delay;
}
