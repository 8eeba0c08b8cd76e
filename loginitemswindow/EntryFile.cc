#include "EntryFile.h"

#include "DesktopKeys.h"
#include "GLibOwned.h"
#include "MessageDetail.h"
#include "PathText.h"
#include "ShownText.h"
#include "Translate.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


}  // namespace

bool LoadEntryKeys(const std::string &path, EntryKeys *keys, std::string *error) {
    keys->reset(g_key_file_new());
    std::string problem;
    auto flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!ReadDesktopKeys(path, keys->get(), flags, &problem)) {
        *error = WithDetail(FormatText(_("Could not read %s."), ShownPath(path).c_str()), problem);
        return false;
    }
    return true;
}

bool WriteEntryFile(const std::string &path, const std::string &data, bool replace, bool *exists,
                    std::string *error) {
    std::string folder = ParentFolder(path);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        *error = WithDetail(FormatText(_("Could not make the folder %s."), ShownPath(folder).c_str()),
                            std::strerror(errno));
        return false;
    }
    std::string temporary = folder + "/." + LastPathComponent(path) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    int number = fd < 0 ? errno : 0;
    for (size_t done = 0; number == 0 && done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) number = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (number == 0 && ::fchmod(fd, 0644) != 0) number = errno;
    if (number == 0 && ::fsync(fd) != 0) number = errno;
    if (fd >= 0 && ::close(fd) != 0 && number == 0) number = errno;
    if (number == 0) {
        if (replace) {
            if (::rename(name.data(), path.c_str()) != 0) number = errno;
        } else {
            if (::link(name.data(), path.c_str()) != 0) number = errno;
            ::unlink(name.data());
        }
    }
    // The new name lasts once the folder is on disk too.
    int dir = number == 0 ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (number == 0 && (dir < 0 || ::fsync(dir) != 0)) number = errno;
    if (dir >= 0) ::close(dir);
    if (number != 0) {
        if (fd >= 0) ::unlink(name.data());
        if (exists != nullptr) *exists = number == EEXIST;
        *error = WithDetail(FormatText(_("Could not write %s."), ShownPath(path).c_str()), std::strerror(number));
        return false;
    }
    return true;
}

bool SaveEntryKeys(GKeyFile *keys, const std::string &path, std::string *error) {
    gsize length = 0;
    GText data(g_key_file_to_data(keys, &length, nullptr));
    return WriteEntryFile(path, std::string(data.get(), length), true, nullptr, error);
}
