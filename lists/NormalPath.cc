#include "NormalPath.h"

#include "BundleExecutable.h"
#include "PathText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The bundle whose executable real is (a real path), or "".
std::string BundleOfExecutable(const std::string &real) {
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    std::string macos = ParentFolder(real), contents = ParentFolder(macos), bundle = ParentFolder(contents);
    if (LastPathComponent(macos) != "MacOS" || LastPathComponent(contents) != "Contents" || bundle == "/") {
        return "";
    }
    std::string program, error;
    if (!FindBundleExecutable(bundle, &program, &error) || program != real) return "";
    return bundle;
}

}  // namespace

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
    std::string absolute;
    if (!MakeAbsolutePath(path, &absolute, error)) return false;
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
    *form = PathForm::kRealPath;
    std::string bundle = BundleOfExecutable(*normal);
    if (!bundle.empty()) {
        *normal = bundle;
        *form = PathForm::kBundle;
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
