/*
 * Starts a plan's command words detached and, on failure, rewrites the bare reason so that it
 * names the lost folder or the program.
 */
#include "StartPlan.h"

#include "ShownText.h"
#include "SpawnDetached.h"

#include <sys/stat.h>

bool StartLaunchPlan(const LaunchPlan &plan, pid_t *pid, std::string *error) {
    std::vector<std::string> words = CommandWords(plan);
    if (SpawnDetached(words, plan.folder, pid, error)) return true;
    struct stat st;
    // The folder is looked at first, so its loss is not blamed on the program.
    if (!plan.folder.empty() && (::stat(plan.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        // Gone since the plan looked at it.
        *error = "its Path folder " + ShownPath(plan.folder) + " is gone";
    } else if (!words.empty()) {
        *error = "cannot start " + ShownPath(words[0]) + ": " + *error;
    }
    return false;
}
