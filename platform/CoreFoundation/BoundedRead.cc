#include "BoundedRead.h"

#include <algorithm>
#include <cerrno>

bool ReadBounded(int fd, size_t cap, size_t expectedSize, ReadCall read, std::string *bytes, bool *pastCap) {
    *pastCap = false;
    std::string out(std::min(expectedSize, cap), '\0');
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // The file may have grown since fstat: read on, past the cap by
            // at most one piece.
            if (out.size() > cap) return !(*pastCap = true);
            out.resize(out.size() + 4096);
        }
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    if (out.size() > cap) return !(*pastCap = true);
    *bytes = std::move(out);
    return true;
}
