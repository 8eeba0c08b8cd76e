#include "LaunchItem.h"

#include "ArgumentLimits.h"
#include "BundleItem.h"
#include "DesktopItem.h"
#include "ItemWalk.h"
#include "ProgramFile.h"
#include "ShownText.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

// A file that is no desktop entry: run itself, with no arguments.
[[nodiscard]] bool PlanProgramItem(const std::string &path, OpenedFile *item, const ItemOwners &owners,
                                   LaunchPlan *plan, std::string *error) {
    bool script = false;
    if (!CheckItemFile(path, item->st, owners, true, error) || !CheckProgramFile(*item, owners, &script, error)) {
        if (error->starts_with("it is not a program")) *error = "cannot start " + ShownPath(path) + ": " + *error;
        return false;
    }
    plan->words = {path};
    plan->program = std::move(item->fd);
    plan->programIsScript = script;
    return true;
}

}  // namespace

bool PlanLaunchItem(const std::string &path, const ItemOwners &owners, LaunchPlan *plan, std::string *error) {
    *plan = LaunchPlan();
    OpenedFile item;
    if (!OpenItemFile(path, owners, false, &item, error)) {
        if (item.failure == ENOENT) *error = "it does not exist";
        return false;
    }
    if (!S_ISDIR(item.st.st_mode) && !S_ISREG(item.st.st_mode)) {
        *error = "it is neither a file nor a folder";
        return false;
    }
    bool planned;
    if (S_ISREG(item.st.st_mode) && path.ends_with(".desktop")) {
        planned = PlanDesktopItem(path, item, owners, plan, error);
    } else {
        planned = S_ISDIR(item.st.st_mode) ? PlanBundleItem(path, item, owners, plan, error)
                                           : PlanProgramItem(path, &item, owners, plan, error);
        if (planned) plan->windowClasses = ProgramNames(plan->words[0]);
        planned = planned && CheckArgumentSize(CommandWords(*plan), error);
    }
    if (!planned) *plan = LaunchPlan();
    return planned;
}
