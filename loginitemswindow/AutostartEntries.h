// The desktop's own autostart entries, which a desktop session starts
// beside the login items, and whether the current desktop starts each, by
// its own rules (AutostartRules.h).
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTENTRIES_H
#define LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTENTRIES_H

#include "PlanReason.h"

#include <string>
#include <vector>

// The autostart entry that runs `loginitems launch`, which starts both
// login-item lists at login (tools/ installs it under this name).
constexpr const char *kLauncherEntryName = "loginitems-launch.desktop";

struct AutostartEntry {
    std::string path;
    std::string name;
    std::string icon;
    bool starts = false;
    std::string state;   // why it starts nothing, in the planner's manner of words; "" when it starts
    PlanReason reason = PlanReason::kOther;  // the same as an id, when it starts nothing
    std::string subject;  // what the reason names (a program), or ""
    std::string detail;   // the keys that decided, for a tooltip; may be "" (also when it starts)
    bool turnedOff = false;  // Hidden=true or a desktop's enabled key false
    bool readable = false;   // a desktop entry that could be read: it can be turned on and off
    int delay = 0;           // X-GNOME-Autostart-Delay
    bool dependsOnSetting = false;  // starts unless a setting the desktop reads says not (AutostartRules.h)
};

// The folders a session reads them from, first wins: $XDG_CONFIG_HOME/
// autostart (~/.config/autostart), then autostart in each of
// $XDG_CONFIG_DIRS (/etc/xdg).
std::vector<std::string> AutostartFolders();

// The first of them: the user's own, where overrides and commands of the
// user's are written.
std::string UserAutostartFolder();

// The system entry (of $XDG_CONFIG_DIRS) that a user's entry named
// fileName overrides, or "".
std::string SystemAutostartEntry(const std::string &fileName);

// Judges the entry at path for the desktops of XDG_CURRENT_DESKTOP:
// Hidden=true, the desktop's own keys (AutostartRules.h), a TryExec
// program not installed, or an Exec line whose program is not installed
// keep it from starting.
AutostartEntry JudgeAutostartEntry(const std::string &path);

// Every *.desktop file of those folders, one per file name (an entry in an
// earlier folder stands in for those of the same name later), sorted by file
// name within each folder, each judged by JudgeAutostartEntry.
std::vector<AutostartEntry> CollectAutostartEntries();

#endif
