#include "FreeDescriptors.h"

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

bool CheckFreeDescriptors(int wanted, std::string *error) {
    // Taking them is the only sure count: the limit alone does not say how
    // many are in use.
    std::vector<int> taken;
    while (static_cast<int>(taken.size()) < wanted) {
        int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) break;
        taken.push_back(fd);
    }
    bool enough = static_cast<int>(taken.size()) == wanted;
    for (int fd : taken) ::close(fd);
    if (enough) return true;
    struct rlimit limit;
    *error = "too many files are open to read it";
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        *error += " (the limit is " + std::to_string(limit.rlim_cur) + ")";
    }
    return false;
}
