#include "ReadItemFile.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cerrno>
#include <cstring>

bool ReadItemFile(const OpenedFile &file, size_t limit, std::string *bytes, std::string *error) {
    bytes->clear();
    if (!S_ISREG(file.st.st_mode)) {
        *error = "it is not a regular file";
        return false;
    }
    if (!file.readable) {
        *error = std::string("it cannot be read (") + std::strerror(EACCES) + ")";
        return false;
    }
    // The platform's bounded reader: the size is not trusted (files under
    // /proc say 0, and a file may grow while it is read).
    int failure = 0;
    CFDataRef data = _CFDataCreateWithFileContents(file.fd.get(), static_cast<CFIndex>(limit), &failure);
    if (data == nullptr) {
        *error = failure == EFBIG ? "it is larger than " + std::to_string(limit) + " bytes"
                                  : std::string("it cannot be read (") + std::strerror(failure) + ")";
        return false;
    }
    bytes->assign(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return true;
}
