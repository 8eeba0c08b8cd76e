/*
 * Reads an open descriptor from its current position to the end, within a cap, and hands the bytes
 * over as a new CFData. The size from fstat is only a first guess at the buffer; the bytes that
 * really arrive decide where the file ends and whether it passed the cap.
 */
#include "BoundedRead.h"

#include <CoreFoundation/CoreFoundation.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool ReadBounded(int fd, size_t cap, size_t expectedSize, ReadCall read, std::string *bytes, bool *pastCap) {
    *pastCap = false;
    std::string out(std::min(expectedSize, cap), '\0');
    size_t got = 0;
    for (;;) {
        // Growing comes before the read, as a read into 0 bytes returns 0 and would pass for the
        // end. With cap and expectedSize both 100, a 100-byte file fills the buffer, which grows
        // to 4196, and the next read ends the loop.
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

extern "C" CFDataRef _CFDataCreateWithFileContents(int fd, CFIndex limit, int *error) {
    int failure = 0;
    struct stat st;
    std::string bytes;
    bool pastCap = false;
    if (limit < 0) {
        failure = EINVAL;
    } else if (::fstat(fd, &st) != 0) {
        failure = errno;
    } else if (!ReadBounded(fd, static_cast<size_t>(limit), st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0,
                            ::read, &bytes, &pastCap)) {
        failure = pastCap ? EFBIG : errno;
    }
    if (error != nullptr) *error = failure;
    if (failure != 0) return nullptr;
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}
