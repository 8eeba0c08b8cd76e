#include "StartPlan.h"

#include "ShownText.h"
#include "SpawnDetached.h"

#include <sys/stat.h>

bool StartLaunchPlan(const LaunchPlan &plan, pid_t *pid, std::string *error) {
    std::vector<std::string> words = CommandWords(plan);
    struct stat st;
    // Held open since the plan, a folder removed in between would still be
    // entered; it is as gone as if its path had been looked up.
    if (plan.folderDescriptor &&
        (::fstat(plan.folderDescriptor.get(), &st) != 0 || st.st_nlink == 0 || !S_ISDIR(st.st_mode))) {
        *error = "its Path folder " + ShownPath(plan.folder) + " is gone";
        return false;
    }
    int folder = plan.folderDescriptor ? plan.folderDescriptor.get() : -1;
    if (SpawnDetached(plan.program.get(), plan.programIsScript, words, folder, pid, error)) return true;
    if (!words.empty()) *error = "cannot start " + ShownPath(words[0]) + ": " + *error;
    return false;
}
