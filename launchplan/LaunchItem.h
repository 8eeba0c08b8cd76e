// Deciding what one login item starts (LaunchPlan.h); the login window
// starts it.
#ifndef LOGINNOTICE_LAUNCHPLAN_LAUNCHITEM_H
#define LOGINNOTICE_LAUNCHPLAN_LAUNCHITEM_H

#include "ItemTrust.h"
#include "LaunchPlan.h"

#include <string>

// Decides what the item at path (a full path) starts:
// - a folder is an application bundle (FindBundleExecutable);
// - a file whose name ends in ".desktop" is a freedesktop desktop entry,
//   loaded and judged by GLib (DesktopItem.h);
// - any other file must be executable, and is run itself with no arguments.
// What it starts must pass owners' rule (ItemTrust.h): a bundle's folder,
// Contents, Contents/MacOS and executable; the file run; a desktop entry
// and its program. The words must fit the system's limits for starting a
// program (ArgumentLimits.h).
// True with *plan filled; false with *plan empty and *error saying why the
// item starts nothing.
[[nodiscard]] bool PlanLaunchItem(const std::string &path, const ItemOwners &owners, LaunchPlan *plan /* out */,
                                  std::string *error);

#endif
