/*
 * Works out where the login-item preferences are stored and explains why that file cannot be read
 * or written. LoginItemsFilePath builds the path from the environment, plus the machine id for the
 * all-users list, and returns "" when a needed part is missing. Both Describe functions take such
 * a path and answer "" when they find nothing to report, which includes an empty path.
 */
#include "PreferenceFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Takes the first whitespace-delimited word, so the trailing newline is dropped; a missing or
// blank file falls through to the next one.
std::string MachineId() {
    for (const char *file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        if (in >> id && !id.empty()) return id;
    }
    return "";
}

}  // namespace

std::string LoginItemsFilePath(bool allUsers) {
    if (!allUsers) {
        std::string home = Environment("XDG_CONFIG_HOME");
        if (home.empty()) {
            std::string userHome = Environment("HOME");
            if (userHome.empty()) return "";
            home = userHome + "/.config";
        }
        return home + "/preferences/loginwindow.plist";
    }
    std::string dirs = Environment("XDG_CONFIG_DIRS");
    // Without a colon, find gives npos and substr keeps the whole text. "/a:/b" gives "/a", while
    // ":/b" gives an empty first entry and so the default.
    std::string first = dirs.substr(0, dirs.find(':'));
    if (first.empty()) first = "/etc/xdg";
    std::string id = MachineId();
    if (id.empty()) return "";
    return first + "/preferences/ByHost/loginwindow." + id + ".plist";
}

std::string DescribeReadProblem(const std::string &file) {
    if (file.empty()) return "";
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that does not exist yet is not a problem.
    if (fd < 0) return errno == ENOENT ? "" : std::strerror(errno);
    struct stat st;
    std::string problem;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) problem = "it is a folder, not a file";
    close(fd);
    return problem;
}

std::string DescribeWriteProblem(const std::string &file) {
    if (file.empty()) return "";
    // The service replaces the file by renaming a new one over it, so what
    // counts is the folder: the nearest one on the path that exists.
    std::string folder = file;
    // Climbs one folder per turn while the answer is ENOENT: for "/h/.config/preferences/f" it
    // tries "/h/.config/preferences", then "/h/.config". Reaching "/" or "." ends the climb, since
    // neither has a parent to try.
    while (true) {
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) {
            folder = ".";
        } else {
            folder = slash == 0 ? "/" : folder.substr(0, slash);
        }
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
            if (access(folder.c_str(), W_OK) != 0) return std::strerror(errno);
            return "";
        }
        if (errno != ENOENT) return std::strerror(errno);
        if (folder == "/" || folder == ".") return "";
    }
}
