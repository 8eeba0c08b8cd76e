#include "MakeNotice.h"

#include "BundleExecutable.h"
#include "CFText.h"
#include "CheckNotice.h"
#include "MadeFiles.h"
#include "NoticeTextLimits.h"
#include "RemoveTree.h"
#include "ShownText.h"
#include "StringsText.h"

#include <CoreFoundation/CoreFoundation.h>
#include <gio/gio.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kExecutableName[] = "LoginNotice";
// Where the refusal of an unsafe destination sends the maker instead.
constexpr char kSafePlace[] = "/usr/local/share/loginnotice/";

// Returns false whatever happens, so a caller can set *error and fail in one expression, even on
// the right of ||.
[[nodiscard]] bool Fail(const std::string &why, std::string *error) {
    *error = why;
    return false;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".". A trailing slash
// would count as an empty last component, so MakeNotice strips it first.
std::string ParentFolder(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string LastComponent(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The mode for a new file or folder: what the umask allows, but readable
// (and for folders searchable) by every user, whom the notice is for.
mode_t ModeFor(bool folder) {
    // umask() reports the mask only by replacing it, so the old one goes straight back. With a
    // mask of 077 a folder gets 0700 | 0555 = 0755 and a file 0600 | 0444 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return folder ? ((0755 & ~mask) | 0555) : ((0644 & ~mask) | 0444);
}

// At most cap bytes of the file at path into *bytes; *size is the file's
// size when it is a regular file, else what was read (cap + 1 when there
// was more). A FIFO or /dev/zero given by mistake is never read whole.
[[nodiscard]] bool ReadTextFile(const std::string &path, size_t cap, std::string *bytes, size_t *size,
                                std::string *error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(std::strerror(errno), error);
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes->assign(cap + 1, '\0');
    size_t done = 0;
    int failure = 0;
    while (done < bytes->size()) {
        ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (failure != 0) return Fail(std::strerror(failure), error);
    bytes->resize(done);
    *size = regular ? std::max(static_cast<size_t>(st.st_size), done) : done;
    return true;
}

// A text as given, or read from the file it names: UTF-8 without NUL, one
// final line break dropped (files end with one), and within the notice's
// limit for key.
[[nodiscard]] bool ResolveText(const std::string &given, bool fromFile, const std::string &language,
                               const char *key, std::string *text, std::string *error) {
    std::string where = std::string("the ") + key + " for '" + language + "'";
    const size_t limit = NoticeTextLimit(key);
    size_t size = given.size();
    if (fromFile) {
        std::string why;
        // Room for the line break that is dropped.
        if (!ReadTextFile(given, limit + 2, text, &size, &why)) {
            return Fail("cannot read " + where + " from " + ShownPath(given) + ": " + why, error);
        }
        if (text->ends_with("\r\n")) text->resize(text->size() - 2);
        else if (text->ends_with("\n")) text->pop_back();
        where += " in " + ShownPath(given);
        if (size <= limit + 2) size = text->size();
    } else {
        *text = given;
    }
    if (size > limit) {
        return Fail(where + " is " + std::to_string(size) + " bytes, past the limit of " + NoticeTextLimitText(key),
                    error);
    }
    if (text->find('\0') != std::string::npos) return Fail(where + " holds a NUL byte", error);
    return true;
}

// A bundle identifier from a name: what GApplication takes as an id, since
// the notice's window is known by it.
std::string IdentifierFromName(const std::string &name) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. "2nd Notice" turns
    // into "2nd_Notice", then "_2nd_Notice", as no element may start with a digit; an empty name
    // gives "_".
    std::string element;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        element += plain ? c : '_';
    }
    if (element.empty() || (element[0] >= '0' && element[0] <= '9')) element = "_" + element;
    return "org.loginnotice.notice." + element;
}

std::string InfoPlistText(const std::string &name, const std::string &identifier, const std::string &region) {
    // The dictionary takes over each value put into it, so plist_free releases them all. An empty
    // result means that no XML was made, which WriteBundle treats as a failure.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleDevelopmentRegion", plist_new_string(region.c_str()));
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string(kExecutableName));
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    plist_dict_set_item(dict, "CFBundleInfoDictionaryVersion", plist_new_string("6.0"));
    plist_dict_set_item(dict, "CFBundleName", plist_new_string(name.c_str()));
    plist_dict_set_item(dict, "CFBundlePackageType", plist_new_string("APPL"));
    plist_dict_set_item(dict, "LoginNoticeOneTime", plist_new_bool(1));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    std::string text = xml != nullptr ? std::string(xml, length) : "";
    if (xml != nullptr) plist_to_xml_free(xml);
    plist_free(dict);
    return text;
}

// One language's texts, within their limits.
struct ResolvedTexts {
    std::string language, message, explanation;
};

[[nodiscard]] bool ResolveTexts(const MakerArguments &arguments, std::vector<ResolvedTexts> *all,
                                std::string *error) {
    for (const NoticeTexts &texts : arguments.languages) {
        ResolvedTexts resolved{texts.language, "", ""};
        if (!ResolveText(texts.message, texts.messageFromFile, texts.language, "message", &resolved.message,
                         error) ||
            !ResolveText(texts.explanation, texts.explanationFromFile, texts.language, "explanation",
                         &resolved.explanation, error)) {
            return false;
        }
        if (resolved.message.empty()) return Fail("the message for '" + texts.language + "' is empty", error);
        all->push_back(std::move(resolved));
    }
    return true;
}

// The bundle's files into the empty folder number root of made.
[[nodiscard]] bool WriteBundle(MadeFiles &made, int root, const std::vector<ResolvedTexts> &texts,
                               const std::string &name, const std::string &identifier, const std::string &program,
                               std::string *error) {
    std::string installedResources = ParentFolder(ParentFolder(program)) + "/Resources";
    std::string info = InfoPlistText(name, identifier, texts[0].language);
    if (info.empty()) return Fail("cannot write the Info.plist", error);
    int contents = -1, macos = -1, resources = -1;
    if (!made.MakeFolder(root, "Contents", ModeFor(true), &contents, error) ||
        !made.MakeFolder(contents, "MacOS", ModeFor(true), &macos, error) ||
        !made.MakeFolder(contents, "Resources", ModeFor(true), &resources, error) ||
        !made.WriteFile(contents, "Info.plist", info, ModeFor(false), error) ||
        !made.MakeLink(macos, program, kExecutableName, error) ||
        !made.MakeLink(resources, installedResources + "/Regmain.ui", "Regmain.ui", error)) {
        return false;
    }
    for (const ResolvedTexts &language : texts) {
        int folder = -1;
        if (!made.MakeFolder(resources, language.language + ".lproj", ModeFor(true), &folder, error) ||
            !made.WriteFile(folder, "Localizable.strings",
                            StringsTableText({{"message", language.message}, {"explanation", language.explanation}}),
                            ModeFor(false), error)) {
            return false;
        }
    }
    return true;
}

// The destination's folder, reached from "/" folder by folder: refused when
// anyone but root or the user running the maker could change it or a folder
// above it, since such a user could swap what is made there, or the links
// on the way, for his own while root works in it.
[[nodiscard]] bool OpenDestinationFolder(const std::string &folder, int *fd, std::string *error) {
    CFStringRef path = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(folder.data()),
                                               static_cast<CFIndex>(folder.size()), kCFStringEncodingUTF8, false);
    if (path == nullptr) return Fail("the folder " + ShownPath(folder) + " is not named in UTF-8", error);
    CFStringRef problem = nullptr;
    constexpr int kRootOrMine = 1;
    *fd = _CFPreferencesOpenTrustedFolder(path, kRootOrMine, &problem);
    CFRelease(path);
    if (*fd >= 0) return true;
    std::string why;
    if (problem == nullptr || !StringToUtf8(problem, &why)) why = "it cannot be checked";
    if (problem != nullptr) CFRelease(problem);
    return Fail("not making a notice in " + ShownPath(folder) + ": " + ShownText(why) +
                    "; make it in a folder that only root" + (::geteuid() == 0 ? "" : " or you") +
                    " can change, such as " + kSafePlace,
                error);
}

// What GApplication takes as an id, since the notice's window is known by it.
[[nodiscard]] bool CheckIdentifier(const std::string &identifier, std::string *error) {
    if (g_application_id_is_valid(identifier.c_str())) return true;
    return Fail("'" + ShownText(identifier) +
                    "' is not a bundle identifier: dot-separated names of letters, digits, '_' and '-', "
                    "at least two, none starting with a digit",
                error);
}

// A new name for the bundle while it is made, beside its place.
std::string TemporaryName(const std::string &base) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "." + base + ".";
    for (int i = 0; i < 8; i++) name += kLetters[g_random_int_range(0, sizeof kLetters - 1)];
    return name;
}

std::string BundleText(CFBundleRef bundle, CFStringRef key) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    std::string text;
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
        !StringToUtf8(static_cast<CFStringRef>(value), &text)) {
        return "";
    }
    return text;
}

// The notice --replace takes the place of: a folder (never a link) of root's
// or the maker's that reads as a one-time notice, since it is removed whole
// once the new one stands in its place. Its identifier and name, which the
// new one keeps unless others are given, into *identifier and *name.
[[nodiscard]] bool ReadReplacedNotice(int parent, const std::string &base, const std::string &dest,
                                      std::string *identifier, std::string *name, std::string *error) {
    int fd = ::openat(parent, base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Fail(ShownPath(dest) + " does not exist; --replace takes the place of a notice", error);
        }
        if (errno == ELOOP || errno == ENOTDIR) {
            return Fail(ShownPath(dest) + " is not a folder; only a notice is replaced", error);
        }
        return Fail("cannot open " + ShownPath(dest) + ": " + std::strerror(errno), error);
    }
    struct stat st {};
    bool ours = ::fstat(fd, &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0);
    std::string through = "/proc/self/fd/" + std::to_string(fd);
    CFStringRef path = CFStringCreateWithCString(nullptr, through.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = url != nullptr ? CFBundleCreate(nullptr, url) : nullptr;
    bool notice = bundle != nullptr &&
                  CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("LoginNoticeOneTime")) == kCFBooleanTrue;
    if (notice) {
        *identifier = BundleText(bundle, CFSTR("CFBundleIdentifier"));
        *name = BundleText(bundle, CFSTR("CFBundleName"));
    }
    if (bundle != nullptr) CFRelease(bundle);
    if (url != nullptr) CFRelease(url);
    CFRelease(path);
    ::close(fd);
    if (!ours) {
        return Fail(ShownPath(dest) + " is owned by uid " + std::to_string(st.st_uid) +
                        "; only a notice of root's or yours is replaced",
                    error);
    }
    if (!notice) return Fail(ShownPath(dest) + " is not a one-time notice; only a notice is replaced", error);
    return true;
}

// Makes the bundle in the folder at parent (parentPath): beside its place,
// checked, then moved into place, or with replace swapped with the notice
// there in one step, after which the old one is removed.
[[nodiscard]] bool MakeInFolder(const MakerArguments &arguments, int parent, const std::string &parentPath,
                                const std::string &dest, const std::string &program,
                                const std::vector<ResolvedTexts> &texts, std::vector<std::string> *problems,
                                std::string *error) {
    std::string base = LastComponent(dest);
    std::string oldIdentifier, oldName;
    struct stat st;
    if (arguments.replace) {
        if (!ReadReplacedNotice(parent, base, dest, &oldIdentifier, &oldName, error)) return false;
    } else if (::fstatat(parent, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return Fail(ShownPath(dest) + " already exists; it is never replaced", error);
    }
    std::string name = !arguments.name.empty() ? arguments.name
                       : !oldName.empty()       ? oldName
                                                : base.substr(0, base.size() - 4);
    std::string identifier = !arguments.identifier.empty() ? arguments.identifier
                             : !oldIdentifier.empty()       ? oldIdentifier
                                                            : IdentifierFromName(name);
    if (!CheckIdentifier(identifier, error)) return false;
    // What is left fails only for the file system's own reasons, or for the
    // made bundle's check, which a bundle made elsewhere with the same words
    // shows as well.
    if (arguments.dryRun) return true;

    MadeFiles files(parent, parentPath);
    std::string temporary;
    int root = -1;
    // A name someone else took first is tried again with another.
    for (int attempt = 0; attempt < 100 && root < 0; attempt++) {
        temporary = TemporaryName(base);
        if (!files.MakeFolder(0, temporary, ModeFor(true), &root, error) && errno != EEXIST) return false;
    }
    if (root < 0 || !WriteBundle(files, root, texts, name, identifier, program, error)) return false;

    // Checked as it will be read, before anyone can see it, through its
    // descriptor rather than its name.
    std::string checked = "/proc/self/fd/" + std::to_string(files.Folder(root));
    // The bundle services may name it by the path its link leads to.
    std::string resolved = files.Shown(root);
    for (std::string problem : NoticeProblems(checked)) {
        for (const std::string &prefix : {checked, resolved}) {
            if (problem.starts_with(prefix + "/") || problem.starts_with(prefix + ":")) {
                problem = ShownPath(dest) + problem.substr(prefix.size());
                break;
            }
        }
        problems->push_back(problem);
    }
    if (!problems->empty()) return Fail("the made bundle does not pass the check; nothing was written", error);

    // One step either way: a login looking at the path finds the old notice
    // or the new one, never none and never half of one.
    unsigned int how = arguments.replace ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(parent, temporary.c_str(), parent, base.c_str(), how) != 0) {
        if (errno == EEXIST) return Fail(ShownPath(dest) + " already exists; it is never replaced", error);
        if (errno == ENOENT && arguments.replace) {
            return Fail(ShownPath(dest) + " is gone; nothing was replaced", error);
        }
        return Fail("cannot move the bundle into place as " + ShownPath(dest) + ": " + std::strerror(errno), error);
    }
    files.Keep();
    if (!arguments.replace) return true;
    // The old notice now has the temporary name.
    std::string why;
    if (!RemoveTree(parent, temporary, &why)) {
        return Fail(ShownPath(dest) + " was replaced, but the old notice is left as " +
                        ShownPath(parentPath + "/" + temporary) + ": " + ShownText(why),
                    error);
    }
    return true;
}

}  // namespace

std::string InstalledNoticeProgram() {
    const char *override = std::getenv("LOGINNOTICE_PROGRAM");
    return override != nullptr && *override != '\0' ? override : LOGINNOTICE_INSTALLED_PROGRAM;
}

bool MakeNotice(const MakerArguments &arguments, std::vector<std::string> *problems, std::string *error) {
    problems->clear();
    std::string dest = arguments.bundle;
    while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
    if (!dest.empty() && dest[0] != '/') {
        char *here = ::getcwd(nullptr, 0);
        if (here == nullptr) return Fail(std::string("cannot tell the current folder: ") + std::strerror(errno), error);
        dest = std::string(here) + (std::strcmp(here, "/") == 0 ? "" : "/") + dest;
        std::free(here);
    }
    std::string base = LastComponent(dest);
    if (!base.ends_with(".app") || base.size() <= 4) {
        return Fail("the bundle's name must end in .app: " + ShownPath(dest), error);
    }
    if (!arguments.identifier.empty() && !CheckIdentifier(arguments.identifier, error)) return false;
    std::string program = InstalledNoticeProgram();
    std::string why;
    if (!CheckExecutable(program, &why)) {
        return Fail("the installed notice program " + ShownPath(program) + " cannot be used: " + why, error);
    }
    if (program[0] != '/') return Fail("the notice program must be given by a full path", error);
    std::vector<ResolvedTexts> texts;
    if (!ResolveTexts(arguments, &texts, error)) return false;

    std::string parentPath = ParentFolder(dest);
    int parent = -1;
    if (!OpenDestinationFolder(parentPath, &parent, error)) return false;
    bool made = MakeInFolder(arguments, parent, parentPath, dest, program, texts, problems, error);
    ::close(parent);
    return made;
}
