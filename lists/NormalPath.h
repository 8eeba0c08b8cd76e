// The one form in which the commands store an item's path. The launcher
// starts an item by its real path and an application removes its own
// entries by its real bundle path, so an entry stored in any other form
// would outlive the item's own clean-up.
#ifndef LOGINNOTICE_LISTS_NORMALPATH_H
#define LOGINNOTICE_LISTS_NORMALPATH_H

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

// A relative path made absolute: the current folder, then the path's pieces
// with empty and "." pieces left out. An absolute path is returned as given.
// False, with *error set, when the current folder cannot be found.
[[nodiscard]] bool MakeAbsolutePath(const std::string &path, std::string *absolute /* out */,
                                    std::string *error);

// How the normal form was found, for the line that says so.
enum class PathForm {
    kRealPath,  // the path exists: links, ".", ".." and repeated '/' resolved
    kBundle,    // the path is the executable a bundle starts: the bundle's real path
    kLexical,   // the path does not exist: empty and "." pieces and trailing '/' dropped
};

// The normal form of path, which is made absolute first (MakeAbsolutePath).
// An executable in a bundle's Contents/MacOS stands for its bundle when the
// bundle's Info.plist names it, as starting either starts the same program.
// False, with *error set, when the current folder cannot be found.
[[nodiscard]] bool MakeNormalItemPath(const std::string &path, std::string *normal /* out */,
                                      PathForm *form /* out */, std::string *error);

// The real paths of the folders that paths given together lie in, kept by
// the caller across calls: a thousand files in one folder resolve that
// folder once, and each file with a single look at itself, made from the
// folder (an O_PATH descriptor, held for the first kMaxOpen folders and
// closed with the RealFolders) rather than by walking the whole path again.
struct RealFolders {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct Folder {
        std::string real;  // "" when the folder cannot be resolved
        int fd = -1;       // -1 when none is held
    };
    static constexpr int kMaxOpen = 32;

    RealFolders() = default;
    RealFolders(const RealFolders &) = delete;
    RealFolders &operator=(const RealFolders &) = delete;
    ~RealFolders();

    // folder as typed -> what is known of it
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> known;
    int open = 0;
};

// What the look at a path's last piece found, when it was made: the type
// and mode stat gives of the normal form, which is no link, and the
// descriptor of its folder (owned by the RealFolders; -1 for none).
struct SeenFile {
    bool seen = false;
    mode_t mode = 0;
    int folder = -1;
};

// As above; folders may be nullptr. A folder's real path is looked up once
// per RealFolders, so keep one only for paths given at the same moment.
// *file (optional) receives what was seen of the normal form on the way.
[[nodiscard]] bool MakeNormalItemPath(const std::string &path, RealFolders *folders, std::string *normal /* out */,
                                      PathForm *form /* out */, SeenFile *file /* out */, std::string *error);

// "the real path of", "the bundle of" or "the normal form of".
const char *DescribePathForm(PathForm form);

#endif
