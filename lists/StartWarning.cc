#include "StartWarning.h"

#include "BundleExecutable.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string DescribeStartProblem(const std::string &given, const std::string &path, const SeenFile *seen) {
    // Quoted, or passed on by a program, "~/x.app" reaches us as it was
    // typed and is stored as a folder named "~" under the current one.
    if (given.starts_with("~")) return "it was typed with a '~' that no shell expanded";
    struct stat st;
    if (seen != nullptr && seen->seen) {
        st.st_mode = seen->mode;
    } else if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "it does not exist" : std::strerror(errno);
    }
    std::string why, program;
    if (S_ISDIR(st.st_mode)) return FindBundleExecutable(path, &program, &why) ? "" : why;
    if (!S_ISREG(st.st_mode)) return "it is neither a file nor a folder";
    if (path.ends_with(".desktop")) return "";
    // A regular file, as just seen: only whether we may run it is left.
    int asked = seen != nullptr && seen->seen && seen->folder >= 0
                    ? ::faccessat(seen->folder, path.c_str() + path.rfind('/') + 1, X_OK, 0)
                    : ::access(path.c_str(), X_OK);
    if (asked == 0) return "";
    // Gone since it was seen.
    return errno == ENOENT ? "it does not exist" : "it is not executable";
}
