#include "LoginWindowProgram.h"

#include "PathText.h"

#include <climits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool Same(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Looked up once: they do not change while a login starts its items.
const std::vector<struct stat> &Programs() {
    static const std::vector<struct stat> programs = [] {
        std::vector<struct stat> found;
        struct stat st;
        for (const char *path : {LOGINNOTICE_INSTALLED_LOGINWINDOW, LOGINNOTICE_INSTALLED_COMMAND}) {
            if (::stat(path, &st) == 0) found.push_back(st);
        }
        // Only the login window itself: another program that plans items
        // (the Login Items window) may well be started by one.
        char self[PATH_MAX];
        ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length > 0 && LastPathComponent(std::string_view(self, static_cast<size_t>(length))) == "loginwindow" &&
            ::stat("/proc/self/exe", &st) == 0) {
            found.push_back(st);
        }
        return found;
    }();
    return programs;
}

}  // namespace

bool IsLoginWindowProgram(const struct stat &st) {
    for (const struct stat &program : Programs()) {
        if (Same(st, program)) return true;
    }
    return false;
}

bool CheckNotLoginWindow(const struct stat &st, std::string *error) {
    if (!IsLoginWindowProgram(st)) return true;
    *error = "it is the login window itself, which would start every item again";
    return false;
}
