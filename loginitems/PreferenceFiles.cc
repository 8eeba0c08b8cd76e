#include "PreferenceFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same folders and names as the preferences service uses: an XDG value
// that is not an absolute path is ignored, as the XDG rules say.
std::string AbsoluteEnvironment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

std::string UserConfigHome() {
    std::string home = AbsoluteEnvironment("XDG_CONFIG_HOME");
    if (!home.empty()) return home;
    home = AbsoluteEnvironment("HOME");
    if (home.empty()) {
        struct passwd *entry = getpwuid(getuid());
        if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') home = entry->pw_dir;
    }
    return (home.empty() ? "/" : home) + "/.config";
}

std::string SystemConfigDir() {
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs != nullptr ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
    return !first.empty() && first[0] == '/' ? first : "/etc/xdg";
}

bool SafeName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The machine id, else the host name, else "localhost".
std::string HostId() {
    std::string line;
    std::ifstream in("/etc/machine-id");
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (SafeName(line)) return line;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && SafeName(host)) return host;
    return "localhost";
}

}  // namespace

std::string LoginItemsFilePath(bool allUsers) {
    if (!allUsers) return UserConfigHome() + "/preferences/loginwindow.plist";
    return SystemConfigDir() + "/preferences/ByHost/loginwindow." + HostId() + ".plist";
}

std::string DescribeWriteProblem(const std::string &file) {
    if (file.empty()) return "";
    // The service replaces the file by renaming a new one over it, so what
    // counts is the folder: the nearest one on the path that exists.
    std::string folder = file;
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
