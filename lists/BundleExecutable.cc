/*
 * Finds the program a bundle folder runs, by reading CFBundleExecutable from its Info.plist and
 * checking the file of that name in Contents/MacOS. FindBundleExecutable joins the two steps, and
 * its output is filled only when both succeed. The failure phrases matter beyond display:
 * ClassifyPlanProblem picks a reason by how they begin.
 */
#include "BundleExecutable.h"

#include "ShownText.h"
#include "StoredList.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Follows links, so a link to a program passes. The file type is tested before the permission
// because a folder usually has its execute bit set too.
bool CheckExecutable(const std::string &path, std::string *error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *error = "it is not a file";
    } else if (::access(path.c_str(), X_OK) != 0) {
        *error = "it is not executable";
    } else {
        return true;
    }
    return false;
}

bool ReadBundleExecutableName(const std::string &path, std::string *executable, std::string *error) {
    executable->clear();
    auto fail = [error](const std::string &why) {
        *error = why;
        return false;
    };
    struct stat st;
    std::string info = path + "/Contents/Info.plist";
    // Only absence is decided here, ENOTDIR being the case where path or Contents is a plain file.
    // Other errors, such as EACCES, go on to the bundle calls below.
    if (::stat(info.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return fail("it is a folder without Contents/Info.plist");
    }
    CFOwned pathString(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    if (!pathString) return fail("its path is not valid UTF-8");
    CFOwned url(CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(pathString.get()),
                                              kCFURLPOSIXPathStyle, true));
    CFOwned bundle(url ? CFBundleCreate(nullptr, static_cast<CFURLRef>(url.get())) : nullptr);
    if (!bundle) return fail("it cannot be opened as a bundle");
    // One that is there but gives nothing says why, rather than seeming to
    // name no executable.
    CFOwned infoProblem(_CFBundleCopyInfoProblem(static_cast<CFBundleRef>(const_cast<void *>(bundle.get()))));
    std::string why;
    if (infoProblem && StringToUtf8(static_cast<CFStringRef>(infoProblem.get()), &why)) {
        return fail("its Contents/Info.plist cannot be used: " + why);
    }
    // Borrowed from the bundle: it is not released here, and is valid only while bundle lives.
    CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(
        static_cast<CFBundleRef>(const_cast<void *>(bundle.get())), CFSTR("CFBundleExecutable"));
    if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) {
        return fail("its Contents/Info.plist names no executable (CFBundleExecutable)");
    }
    // The name comes from a file anyone may have written; it must stay a
    // name in Contents/MacOS, not a way out of it.
    if (!StringToUtf8(static_cast<CFStringRef>(name), executable) || executable->empty() || *executable == "." ||
        *executable == ".." || executable->find('/') != std::string::npos) {
        // The refused name may already have been copied out, and fail does not clear it.
        executable->clear();
        return fail("its Contents/Info.plist names an executable that is not a plain file name");
    }
    return true;
}

bool FindBundleExecutable(const std::string &path, std::string *program, std::string *error) {
    program->clear();
    std::string executable, why;
    if (!ReadBundleExecutableName(path, &executable, error)) return false;
    std::string full = path + "/Contents/MacOS/" + executable;
    // Kept in why so that the path can go before it: "it is not executable" becomes "its
    // executable PATH: it is not executable", which ClassifyPlanProblem turns into kBadBundle
    // rather than kNotAProgram.
    if (!CheckExecutable(full, &why)) {
        *error = "its executable " + ShownPath(full) + ": " + why;
        return false;
    }
    *program = full;
    return true;
}
