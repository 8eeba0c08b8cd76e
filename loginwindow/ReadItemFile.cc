#include "ReadItemFile.h"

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
        // The size is not trusted: files under /proc say 0 and a file may
        // grow while it is read; the reads stop one byte past the limit.
        char chunk[65536];
        while (true) {
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
                break;
            }
            if (got == 0) break;
            bytes->append(chunk, static_cast<size_t>(got));
            if (bytes->size() > limit) {
                problem = "it is larger than " + std::to_string(limit) + " bytes";
                break;
            }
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
