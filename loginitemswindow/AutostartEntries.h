// The desktop's own autostart entries, which a desktop session starts
// beside the login items, and whether it starts each as GLib judges it.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTENTRIES_H
#define LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTENTRIES_H

#include <string>
#include <vector>

struct AutostartEntry {
    std::string path;
    std::string name;
    std::string icon;
    bool starts = false;
    std::string state;  // why it starts nothing; "" when it starts
};

// The folders a session reads them from, first wins: $XDG_CONFIG_HOME/
// autostart (~/.config/autostart), then autostart in each of
// $XDG_CONFIG_DIRS (/etc/xdg).
std::vector<std::string> AutostartFolders();

// Every *.desktop file of those folders, one per file name (an entry in an
// earlier folder stands in for those of the same name later), sorted by file
// name within each folder. Its state: Hidden=true, OnlyShowIn/NotShowIn
// against XDG_CURRENT_DESKTOP, a TryExec program not installed, or
// X-GNOME-Autostart-enabled=false each keep it from starting.
std::vector<AutostartEntry> CollectAutostartEntries();

#endif
