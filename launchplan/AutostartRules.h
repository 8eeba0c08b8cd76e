// Whether a desktop session starts an autostart entry at login, by the
// rules of the desktop that runs it: each desktop reads its own keys beside
// the XDG ones (Xfce's override and logout hook, GNOME's and MATE's enabled
// keys, Plasma's conditions), and the window must judge as the desktop
// does, not as GLib alone would.
#ifndef LOGINNOTICE_LAUNCHPLAN_AUTOSTARTRULES_H
#define LOGINNOTICE_LAUNCHPLAN_AUTOSTARTRULES_H

#include <string>

#include <glib.h>

enum class AutostartVerdict {
    kStarts,
    kHidden,         // Hidden=true: turned off the XDG way
    kTurnedOff,      // a desktop's own enabled key says false
    kNotForDesktop,  // OnlyShowIn/NotShowIn against XDG_CURRENT_DESKTOP
    kAtLogout,       // Xfce runs it when the session ends, not at login
    kConditionUnmet, // a condition on a file the desktop checks says no (conditionFile)
};

struct AutostartJudgement {
    AutostartVerdict verdict = AutostartVerdict::kStarts;
    // The keys that decided, for a tooltip ("X-GNOME-Autostart-enabled=false",
    // "AutostartCondition=GSettings ...: depends on a setting"); may be "".
    std::string detail;
    bool dependsOnSetting = false;  // starts, unless a setting the desktop reads says not
    // The file a condition names, as written (GNOME's "unless-exists
    // gnome-initial-setup-done"), and whether it asks for it to exist
    // (if-exists) or not to (unless-exists); "" for no such condition.
    std::string conditionFile;
    bool conditionWantsFile = false;
};

// Judges the [Desktop Entry] group of keys (an entry already read) for the
// desktops named in currentDesktop (XDG_CURRENT_DESKTOP: names separated
// by ':'; "" for none), by the first of them this file knows, else by the
// XDG rules only. A condition on a file (GNOME's and MATE's "if-exists
// FILE", "unless-exists FILE") is looked up as those sessions look it up,
// FILE under configHome (XDG_CONFIG_HOME) whatever it begins with; any
// other condition (a GSettings key) depends on a setting, not read here.
// What keeps any entry from running (TryExec, Exec, Type) is not judged
// here.
AutostartJudgement JudgeAutostartKeys(GKeyFile *keys, const std::string &currentDesktop,
                                      const std::string &configHome);

// The X-GNOME-Autostart-Delay of keys in seconds: 0 when absent, not a
// number, or not above 0; at most kLongestAutostartDelay.
int AutostartDelay(GKeyFile *keys);

// A longer wait is taken as this one: a login window waiting for hours
// would look hung.
constexpr int kLongestAutostartDelay = 3600;

#endif
