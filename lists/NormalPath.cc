#include "NormalPath.h"

#include "BundleExecutable.h"
#include "PathText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends the pieces of path to *result, leaving out empty and "." pieces.
void AppendPieces(const std::string &path, std::string *result) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            if (result->empty() || result->back() != '/') *result += '/';
            *result += piece;
        }
        start = end + 1;
    }
    if (result->empty()) *result = "/";
}

// The bundle whose executable real is (a real path), or "". known, when
// not nullptr, is what stat says of real. The names come first: most
// paths are in no Contents/MacOS and need no look at the disk.
std::string BundleOfExecutable(const std::string &real, const struct stat *known) {
    size_t slash = real.rfind('/');
    if (slash == std::string::npos || !std::string_view(real).substr(0, slash).ends_with("/MacOS")) return "";
    std::string macos = ParentFolder(real), contents = ParentFolder(macos), bundle = ParentFolder(contents);
    if (LastPathComponent(macos) != "MacOS" || LastPathComponent(contents) != "Contents" || bundle == "/") {
        return "";
    }
    struct stat st;
    if (known == nullptr) {
        if (::stat(real.c_str(), &st) != 0) return "";
        known = &st;
    }
    if (!S_ISREG(known->st_mode)) return "";
    std::string program, error;
    if (!FindBundleExecutable(bundle, &program, &error) || program != real) return "";
    return bundle;
}

// Splits an absolute path without empty, "." or trailing ".." pieces into
// its folder and last piece; false for any other path, which realpath
// alone resolves.
bool SplitPlainPath(std::string_view absolute, std::string_view *folder, std::string_view *name) {
    if (absolute.size() < 2 || absolute[0] != '/' || absolute.back() == '/') return false;
    for (size_t start = 1; start <= absolute.size();) {
        size_t end = absolute.find('/', start);
        if (end == std::string_view::npos) end = absolute.size();
        std::string_view piece = absolute.substr(start, end - start);
        if (piece.empty() || piece == ".") return false;
        if (end == absolute.size() && piece == "..") return false;
        start = end + 1;
    }
    size_t slash = absolute.rfind('/');
    *folder = slash == 0 ? std::string_view("/") : absolute.substr(0, slash);
    *name = absolute.substr(slash + 1);
    return true;
}

// The real path of absolute when its last piece is not a link: its
// folder's real path (looked up once per folder) and the piece. False when
// realpath has to walk it all. *st is then what lstat says of absolute,
// *fd the folder's descriptor or -1.
bool RealPathInKnownFolder(const std::string &absolute, RealFolders *folders, std::string *real, struct stat *st,
                           int *fd) {
    std::string_view folder, name;
    if (folders == nullptr || !SplitPlainPath(absolute, &folder, &name)) return false;
    auto found = folders->known.find(folder);
    if (found == folders->known.end()) {
        std::string typed(folder);
        RealFolders::Folder known;
        if (char *resolved = ::realpath(typed.c_str(), nullptr)) {
            known.real = resolved;
            std::free(resolved);
            if (folders->open < RealFolders::kMaxOpen) {
                known.fd = ::open(typed.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (known.fd >= 0) folders->open++;
            }
        }
        found = folders->known.emplace(std::move(typed), std::move(known)).first;
    }
    const RealFolders::Folder &known = found->second;
    if (known.real.empty()) return false;
    // name ends absolute, so it is a C string too.
    const char *piece = absolute.c_str() + (absolute.size() - name.size());
    int looked = known.fd >= 0 ? ::fstatat(known.fd, piece, st, AT_SYMLINK_NOFOLLOW) : ::lstat(absolute.c_str(), st);
    if (looked != 0 || S_ISLNK(st->st_mode)) return false;
    real->clear();
    real->reserve(known.real.size() + 1 + name.size());
    if (known.real != "/") *real += known.real;
    *real += '/';
    *real += name;
    *fd = known.fd;
    return true;
}

}  // namespace

RealFolders::~RealFolders() {
    for (auto &[typed, folder] : known) {
        if (folder.fd >= 0) ::close(folder.fd);
    }
}

bool MakeAbsolutePath(const std::string &path, std::string *absolute, std::string *error) {
    if (!path.empty() && path[0] == '/') {
        *absolute = path;
        return true;
    }
    std::string result;
    for (size_t size = 256;; size *= 2) {
        std::unique_ptr<char[]> folder(new char[size]);
        if (getcwd(folder.get(), size) != nullptr) {
            result = folder.get();
            break;
        }
        if (errno != ERANGE) {
            *error = std::string("cannot make the path absolute: cannot find the current folder (") +
                     std::strerror(errno) + ")";
            return false;
        }
    }
    AppendPieces(path, &result);
    *absolute = result;
    return true;
}

bool MakeNormalItemPath(const std::string &path, std::string *normal, PathForm *form, std::string *error) {
    return MakeNormalItemPath(path, nullptr, normal, form, nullptr, error);
}

bool MakeNormalItemPath(const std::string &path, RealFolders *folders, std::string *normal, PathForm *form,
                        SeenFile *file, std::string *error) {
    if (file != nullptr) *file = SeenFile();
    // An absolute path is its own absolute form: no copy.
    std::string made;
    if (path.empty() || path[0] != '/') {
        if (!MakeAbsolutePath(path, &made, error)) return false;
    }
    const std::string &absolute = made.empty() ? path : made;
    struct stat st;
    const struct stat *known = nullptr;
    int folderFd = -1;
    if (RealPathInKnownFolder(absolute, folders, normal, &st, &folderFd)) {
        known = &st;  // not a link: what lstat said is what stat says
    } else {
        char *real = ::realpath(absolute.c_str(), nullptr);
        if (real == nullptr) {
            // Nothing to resolve against: ".." stays, as a link it passes
            // through may come into being later.
            normal->clear();
            AppendPieces(absolute, normal);
            *form = PathForm::kLexical;
            return true;
        }
        *normal = real;
        std::free(real);
    }
    *form = PathForm::kRealPath;
    std::string bundle = BundleOfExecutable(*normal, known);
    if (!bundle.empty()) {
        *normal = bundle;
        *form = PathForm::kBundle;
    } else if (known != nullptr && file != nullptr) {
        file->seen = true;
        file->mode = known->st_mode;
        file->folder = folderFd;
    }
    return true;
}

const char *DescribePathForm(PathForm form) {
    switch (form) {
        case PathForm::kRealPath: return "the real path of";
        case PathForm::kBundle: return "the bundle of";
        case PathForm::kLexical: break;
    }
    return "the normal form of";
}
