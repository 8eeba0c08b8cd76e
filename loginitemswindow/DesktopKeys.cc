#include "DesktopKeys.h"

#include "ShownText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Real entries are a few kilobytes; this keeps a stray file from being read
// whole.
constexpr size_t kMaxEntryBytes = 1024 * 1024;

}  // namespace

bool ReadDesktopKeys(const std::string &path, GKeyFile *keys, GKeyFileFlags flags, std::string *error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    std::string bytes;
    int number = 0;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        number = errno;
    } else if (!S_ISREG(st.st_mode)) {
        *error = "it is not a regular file";
    } else {
        char chunk[8192];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() <= kMaxEntryBytes) bytes.append(chunk, n);
        if (n < 0) number = errno;
        if (bytes.size() > kMaxEntryBytes) *error = "it is larger than 1 MiB";
    }
    if (fd >= 0) ::close(fd);
    if (number != 0) *error = std::strerror(number);
    if (number != 0 || !error->empty()) return false;
    GError *failure = nullptr;
    if (!g_key_file_load_from_data(keys, bytes.data(), bytes.size(), flags, &failure)) {
        *error = "it is not a desktop entry (" + ShownText(failure != nullptr ? failure->message : "") + ")";
        if (failure != nullptr) g_error_free(failure);
        return false;
    }
    if (!g_key_file_has_group(keys, G_KEY_FILE_DESKTOP_GROUP)) {
        *error = "it has no [Desktop Entry] group";
        return false;
    }
    return true;
}
