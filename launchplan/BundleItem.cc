/*
 * Turns an opened bundle into a launch plan by going from one held descriptor to the next; the
 * path given serves only for messages and the program's first word.
 */
#include "BundleItem.h"

#include "BundleExecutable.h"
#include "ProgramFile.h"
#include "ShownText.h"

#include <cerrno>
#include <cstring>

std::string DescriptorPath(const OpenedFile &folder) { return "/proc/self/fd/" + std::to_string(folder.fd.get()); }

bool PlanBundleItem(const std::string &path, const OpenedFile &bundle, const ItemOwners &owners, LaunchPlan *plan,
                    std::string *error) {
    std::string name;
    if (!ReadBundleExecutableName(DescriptorPath(bundle), &name, error)) return false;
    OpenedFile contents, program;
    if (!OpenItemFileAt(bundle, "Contents", owners, false, &contents, error) ||
        !CheckItemTree(contents, owners, error)) {
        return false;
    }
    std::string full = path + "/Contents/MacOS/" + name;
    // Looked up from the Contents descriptor just checked, not from full, so a bundle swapped at
    // that path meanwhile does not change which folder is searched.
    if (!OpenItemFileAt(contents, "MacOS/" + name, owners, true, &program, error)) {
        if (program.failure == ENOENT) *error = "its executable " + ShownPath(full) + ": " + std::strerror(ENOENT);
        return false;
    }
    bool script = false;
    std::string why;
    if (!CheckProgramFile(program, owners, &script, &why)) {
        *error = "its executable " + ShownPath(full) + ": " + why;
        return false;
    }
    // The plan is first written here, after the last check, so a false return leaves it as the
    // caller passed it.
    plan->words = {full};
    plan->program = std::move(program.fd);
    plan->programIsScript = script;
    return true;
}
