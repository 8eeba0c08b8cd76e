#include "ReadItemFile.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadItemFile(const std::string &path, size_t limit, std::string *bytes, struct stat *opened,
                  std::string *error) {
    bytes->clear();
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer; what
    // the open finds is then checked through the descriptor, so nothing can
    // be swapped in between the check and the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    std::string problem;
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else {
        // The platform's bounded reader: the size is not trusted (files
        // under /proc say 0, and a file may grow while it is read).
        int failure = 0;
        CFDataRef data = _CFDataCreateWithFileContents(fd, static_cast<CFIndex>(limit), &failure);
        if (data == nullptr) {
            problem = failure == EFBIG ? "it is larger than " + std::to_string(limit) + " bytes"
                                       : std::string("it cannot be read (") + std::strerror(failure) + ")";
        } else {
            bytes->assign(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                          static_cast<size_t>(CFDataGetLength(data)));
            CFRelease(data);
        }
    }
    ::close(fd);
    if (!problem.empty()) {
        bytes->clear();
        *error = problem;
        return false;
    }
    if (opened != nullptr) *opened = st;
    return true;
}
