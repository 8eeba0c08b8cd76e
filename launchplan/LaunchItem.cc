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

// A replaced notice (loginnotice-new --replace swaps the new bundle in and
// then removes the old one) can lose its files under a walk that began on
// the old one: the item is planned again from what its path holds now, a
// few times at most, so a login starts the old or the new, never neither.
constexpr int kReplacedTries = 3;

bool ReplacedSince(const std::string &path, const struct stat &walked) {
    struct stat now;
    return walked.st_ino != 0 && ::stat(path.c_str(), &now) == 0 &&
           (now.st_dev != walked.st_dev || now.st_ino != walked.st_ino);
}

[[nodiscard]] bool PlanLaunchItemOnce(const std::string &path, const ItemOwners &owners, LaunchPlan *plan,
                                      struct stat *walked, std::string *error) {
    *plan = LaunchPlan();
    *walked = {};
    OpenedFile item;
    if (!OpenItemFile(path, owners, false, &item, error)) {
        if (item.failure == ENOENT) *error = "it does not exist";
        return false;
    }
    *walked = item.st;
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

}  // namespace

bool PlanLaunchItem(const std::string &path, const ItemOwners &owners, LaunchPlan *plan, std::string *error) {
    for (int tries = 1;; tries++) {
        struct stat walked;
        bool planned = PlanLaunchItemOnce(path, owners, plan, &walked, error);
        if (planned || tries == kReplacedTries || !ReplacedSince(path, walked)) return planned;
    }
}
