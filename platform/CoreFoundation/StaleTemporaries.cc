/*
 * Names temporary files and removes leftovers that fit the pattern. The two name functions must
 * change together, or leftovers would no longer be recognised. Age is not checked, so no writer
 * may still be using a matching file when the removal runs.
 */
#include "StaleTemporaries.h"

#include "FilePath.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace prefs {

std::string TemporaryName(const std::string &path, const std::string &random) {
    return "." + LastPathComponent(path) + "." + random + ".tmp";
}

bool IsTemporaryName(const std::string &name, const std::string &path) {
    const std::string prefix = "." + LastPathComponent(path) + ".";
    const std::string suffix = ".tmp";
    // For "b.plist" that is 9 + kTemporaryRandomLength + 4; the check also keeps the loop's index
    // inside name.
    if (name.size() != prefix.size() + kTemporaryRandomLength + suffix.size()) return false;
    if (!name.starts_with(prefix)) return false;
    if (!name.ends_with(suffix)) return false;
    // strchr also finds the terminator, hence the test for '\0'.
    for (size_t i = prefix.size(); i < prefix.size() + kTemporaryRandomLength; i++)
        if (name[i] == '\0' || std::strchr(kTemporaryDigits, name[i]) == nullptr) return false;
    return true;
}

void RemoveStaleTemporaries(int folderFd, const std::string &name) {
    const _CFPreferencesFileOps &ops = *_CFPreferencesGetFileOps();
    // A fresh descriptor, as one opened with O_PATH cannot list entries.
    int dir = ops.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0) return;
    std::vector<std::string> stale;
    // Laid out as getdents64 gives them: inode, offset, length, type, name.
    alignas(8) char buffer[8192];
    for (ssize_t n; (n = ops.getdents(dir, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            // 8 + 8 bytes come before the length, and 2 + 1 more before the name.
            unsigned short length;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char *entry = buffer + at + 19;
            if (IsTemporaryName(entry, name)) stale.push_back(entry);
            if (length == 0) break;
            at += length;
        }
    }
    ops.close(dir);
    // Deleting waits until the listing is done, so it cannot disturb the reading.
    for (const std::string &file : stale) {
        // Never a folder, a link or anything else someone put there under
        // such a name.
        struct stat st;
        if (ops.fstatat(folderFd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ops.unlinkat(folderFd, file.c_str(), 0);
    }
}

}  // namespace prefs
