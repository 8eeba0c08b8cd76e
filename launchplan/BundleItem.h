// An application bundle as a login item: the program its Info.plist names
// in Contents/MacOS, reached and checked through descriptors.
#ifndef LOGINNOTICE_LAUNCHPLAN_BUNDLEITEM_H
#define LOGINNOTICE_LAUNCHPLAN_BUNDLEITEM_H

#include "ItemWalk.h"
#include "LaunchPlan.h"

#include <string>

// Plans the bundle reached as bundle (listed as path, the name messages
// use): its Info.plist read through bundle's descriptor, everything under
// its Contents held to owners' rule (the texts and menus a notice shows are
// as much the item as its program), and its executable, checked by
// CheckProgramFile, kept open in plan->program. False with *error.
[[nodiscard]] bool PlanBundleItem(const std::string &path, const OpenedFile &bundle, const ItemOwners &owners,
                                  LaunchPlan *plan /* out */, std::string *error);

// The name by which a process reads the folder held open as folder: the
// folder checked, whatever now lies at its path.
std::string DescriptorPath(const OpenedFile &folder);

#endif
