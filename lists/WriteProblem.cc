#include "WriteProblem.h"

#include "PathText.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

std::string DescribeWriteProblem(const std::string &file) {
    if (file.empty()) return "";
    // The service replaces the file by renaming a new one over it, so what
    // counts is the folder: the nearest one on the path that exists.
    std::string folder = file;
    while (true) {
        folder = ParentFolder(folder);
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
