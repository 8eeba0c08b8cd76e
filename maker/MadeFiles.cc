#include "MadeFiles.h"

#include "ShownText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The failed call's errno, taken before the message is built (which may
// change it) and left set for the caller, who may try again on EEXIST.
class Failure {
public:
    Failure() : error_(errno) {}
    [[nodiscard]] bool Say(const std::string &why, std::string *error) const {
        *error = why + ": " + std::strerror(error_);
        errno = error_;
        return false;
    }

private:
    int error_;
};

}  // namespace

MadeFiles::MadeFiles(int parent, std::string shownParent) { folders_.push_back({parent, std::move(shownParent)}); }

MadeFiles::~MadeFiles() {
    Remove();
    for (size_t i = 1; i < folders_.size(); i++) ::close(folders_[i].fd);
}

int MadeFiles::Folder(int number) const { return folders_.at(static_cast<size_t>(number)).fd; }

const std::string &MadeFiles::Shown(int number) const { return folders_.at(static_cast<size_t>(number)).shown; }

bool MadeFiles::MakeFolder(int in, const std::string &name, mode_t mode, int *made, std::string *error) {
    std::string shown = Shown(in) + "/" + name;
    if (::mkdirat(Folder(in), name.c_str(), 0700) != 0) {
        return Failure().Say("cannot create the folder " + ShownPath(shown), error);
    }
    made_.push_back({in, name, true});
    // Opened without following a link and checked to be the folder just made:
    // its mode is set through this descriptor, never by path.
    int fd = ::openat(Folder(in), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failure().Say("cannot open the folder " + ShownPath(shown), error);
    struct stat st;
    int failure = 0;
    if (::fstat(fd, &st) != 0) failure = errno;
    else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) failure = EPERM;
    else if (::fchmod(fd, mode) != 0) failure = errno;
    if (failure != 0) {
        ::close(fd);
        errno = failure;
        return Failure().Say("cannot set the mode of " + ShownPath(shown), error);
    }
    folders_.push_back({fd, shown});
    *made = static_cast<int>(folders_.size() - 1);
    return true;
}

bool MadeFiles::WriteFile(int in, const std::string &name, const std::string &bytes, mode_t mode,
                          std::string *error) {
    std::string shown = Shown(in) + "/" + name;
    int fd = ::openat(Folder(in), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Failure().Say("cannot create " + ShownPath(shown), error);
    made_.push_back({in, name, false});
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    errno = saved;
    return ok || Failure().Say("cannot write " + ShownPath(shown), error);
}

bool MadeFiles::MakeLink(int in, const std::string &target, const std::string &name, std::string *error) {
    if (::symlinkat(target.c_str(), Folder(in), name.c_str()) != 0) {
        return Failure().Say("cannot create the link " + ShownPath(Shown(in) + "/" + name), error);
    }
    made_.push_back({in, name, false});
    return true;
}

void MadeFiles::Remove() {
    int saved = errno;
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        ::unlinkat(Folder(made->in), made->name.c_str(), made->folder ? AT_REMOVEDIR : 0);
    }
    made_.clear();
    errno = saved;
}

void MadeFiles::Keep() { made_.clear(); }
