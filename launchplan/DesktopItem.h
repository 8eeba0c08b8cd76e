// Freedesktop desktop entries as login items, read and decided through
// GLib's GDesktopAppInfo, the code GNOME's own session starts its autostart
// entries with: an entry is judged here as it would be there, and starts
// with the words GLib would run (LaunchItem.h starts them).
#ifndef LOGINNOTICE_LAUNCHPLAN_DESKTOPITEM_H
#define LOGINNOTICE_LAUNCHPLAN_DESKTOPITEM_H

#include "ItemWalk.h"
#include "LaunchPlan.h"

#include <string>

// Reads the entry reached as file (listed as path; at most 1 MiB) and decides
// whether it starts: Type=Application, TryExec installed, an Exec line that
// splits and names a program found in PATH or by its full path, not
// Hidden=true, shown in this desktop (OnlyShowIn/NotShowIn against
// XDG_CURRENT_DESKTOP), an existing Path folder, and for Terminal=true a
// terminal to run in. The program checked is the one that runs, once the
// field codes are put in. The entry, its program, its terminal, its Path
// folder and the files its words name by full path (NAME=/path too) must
// pass owners' rule (ItemWalk.h); the program that runs first and the
// folder are kept open in plan, as checked (ProgramFile.h). The words must
// fit the system's limits (ArgumentLimits.h), and GLib is not used without
// descriptors to spare.
// True with *plan filled (the words are those GLib would run: field codes
// %i %c %k expanded, file and URL codes dropped); false with *error saying
// why it starts nothing. A terminal is plan->terminal with
// plan->terminalOption, the option GLib gives that terminal. Its
// X-GNOME-Autostart-Delay is plan->delay (AutostartRules.h).
[[nodiscard]] bool PlanDesktopItem(const std::string &path, const OpenedFile &file, const ItemOwners &owners,
                                   LaunchPlan *plan /* out */, std::string *error);

#endif
