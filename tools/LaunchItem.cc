/*
 * Turns the path of a login item into a program, argument words and working folder, or into a
 * phrase saying why it cannot start. ResolveLaunchItem stats the path and picks the route by kind:
 * folders go to ResolveBundle, ".desktop" files to ReadDesktopEntry, and other regular files run
 * as themselves. The bundle and plain-file routes share ExecutableProblem as their last check. An
 * empty string means success throughout, so callers must test it before using the command.
 */
#include "LaunchItem.h"

#include "DesktopEntry.h"
#include "ShellWord.h"
#include "ShownText.h"
#include "StoredList.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWith(const std::string &text, const std::string &suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Why the file at path cannot be run, or "".
std::string ExecutableProblem(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    // A folder can pass X_OK too, where it means search permission, so the kind is tested before
    // access.
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    if (::access(path.c_str(), X_OK) != 0) return "it is not executable";
    return "";
}

std::string ResolveBundle(const std::string &path, LaunchCommand *command) {
    struct stat st;
    std::string info = path + "/Contents/Info.plist";
    // CFBundleCreate can accept a plain folder, so the property list is required up front.
    if (::stat(info.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "it is a folder without Contents/Info.plist";
    }
    CFOwned pathString(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    if (!pathString) return "its path is not valid UTF-8";
    CFOwned url(CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(pathString.get()),
                                              kCFURLPOSIXPathStyle, true));
    CFOwned bundle(url ? CFBundleCreate(nullptr, static_cast<CFURLRef>(url.get())) : nullptr);
    if (!bundle) return "it cannot be opened as a bundle";
    // The name is borrowed from the bundle: it is not released here, and must be read while bundle
    // still holds its reference.
    CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(
        static_cast<CFBundleRef>(const_cast<void *>(bundle.get())), CFSTR("CFBundleExecutable"));
    if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) {
        return "its Contents/Info.plist names no executable (CFBundleExecutable)";
    }
    std::string executable;
    // The name comes from a file anyone may have written; it must stay a
    // name in Contents/MacOS, not a way out of it.
    if (!StringToUtf8(static_cast<CFStringRef>(name), &executable) || executable.empty() ||
        executable == "." || executable == ".." ||
        executable.find('/') != std::string::npos) {
        return "its Contents/Info.plist names an executable that is not a plain file name";
    }
    std::string program = path + "/Contents/MacOS/" + executable;
    std::string problem = ExecutableProblem(program);
    if (!problem.empty()) return "its executable " + ShownPath(program) + ": " + problem;
    command->program = program;
    command->argv = {program};
    return "";
}

}  // namespace

// The command is cleared first and filled after the last check, so a failure leaves it empty.
// Folders are handled before the suffix test: a folder named "x.desktop" is resolved as a bundle.
std::string ResolveLaunchItem(const std::string &path, LaunchCommand *command) {
    *command = LaunchCommand();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "it does not exist" : std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return ResolveBundle(path, command);
    if (!S_ISREG(st.st_mode)) return "it is neither a file nor a folder";
    if (EndsWith(path, ".desktop")) {
        DesktopEntry entry;
        std::string problem = ReadDesktopEntry(path, &entry);
        if (!problem.empty()) return problem;
        // The program stays as the entry wrote it; a bare name without '/' is left for the PATH
        // search when it is started.
        command->program = entry.argv[0];
        command->argv = entry.argv;
        command->folder = entry.folder;
        return "";
    }
    std::string problem = ExecutableProblem(path);
    if (!problem.empty()) return problem;
    command->program = path;
    command->argv = {path};
    return "";
}

std::string DescribeLaunchCommand(const LaunchCommand &command) {
    std::string line;
    for (const std::string &word : command.argv) {
        if (!line.empty()) line += ' ';
        line += ShellWord(word);
    }
    return line;
}
