// Bundles: a folder with the program's resources. An application bundle
// "X.app" keeps Contents/Info.plist and Contents/Resources/; any other
// folder is a flat bundle holding its resources and Info.plist itself.
#include "BoundedRead.h"
#include "CFBundleInternal.h"
#include "CFRuntime.h"
#include "CFStringInternal.h"
#include "FilePath.h"
#include "Localization.h"
#include "PlistCodec.h"
#include "StringsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Limits what a stray or hostile file in the bundle can make us read.
constexpr size_t kMaxResourceFileBytes = 16 * 1024 * 1024;

bool IsDirectory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole file, or false when it cannot be read or is too large, with
// *error (when given) an errno value: EINVAL for a file that is not a
// regular one, EFBIG past the limit. The file is opened first and checked
// through its descriptor, without waiting: a FIFO swapped in after any
// earlier look at the path would otherwise block the open or the read for
// good.
bool ReadFile(const std::string &path, std::string *bytes, int *error = nullptr) {
    int failure = 0;
    int fd = -1;
    if (!IsDirectory(ParentFolder(path))) {
        failure = ENOENT;
    } else if ((fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) < 0) {
        failure = errno;
    } else {
        struct stat st;
        bool pastCap = false;
        if (::fstat(fd, &st) != 0) {
            failure = errno;
        } else if (!S_ISREG(st.st_mode)) {
            failure = EINVAL;
        } else if (static_cast<unsigned long long>(st.st_size) > kMaxResourceFileBytes) {
            failure = EFBIG;  // without reading what would be thrown away
        } else if (!ReadBounded(fd, kMaxResourceFileBytes, static_cast<size_t>(st.st_size), ::read, bytes,
                                &pastCap)) {
            failure = pastCap ? EFBIG : errno;
        }
    }
    if (fd >= 0) ::close(fd);
    if (error != nullptr) *error = failure;
    return failure == 0;
}

// The main bundle lives as long as the process, and so does everything it
// holds; this keeps its Info.plist values out of the live-object count.
void MakeImmortalTree(CFTypeRef value) {
    CFMakeImmortal(const_cast<CFObject *>(CFCheckedObject(value, kCFRuntimeNotATypeID, "CFBundle")));
    CFTypeID type = CFGetTypeID(value);
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) MakeImmortalTree(CFArrayGetValueAtIndex(array, i));
    } else if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(value);
        std::vector<const void *> keys(CFDictionaryGetCount(dict)), values(keys.size());
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (size_t i = 0; i < keys.size(); ++i) {
            MakeImmortalTree(keys[i]);
            MakeImmortalTree(values[i]);
        }
    }
}

}  // namespace

struct __CFBundle : CFObject {
    __CFBundle() : CFObject(kCFBundleTypeID) {}
    void Finalize() override {
        if (info != nullptr) CFRelease(info);
        info = nullptr;
        if (identifier != nullptr) CFRelease(identifier);
        identifier = nullptr;
    }

    std::string path;       // the bundle folder, no trailing '/'
    std::string resources;  // its resources folder
    CFDictionaryRef info = nullptr;  // Info.plist, when it has a readable one
    CFStringRef identifier = nullptr;
    std::string infoProblem;  // why an Info.plist that is there gave no info
    // Each strings table looked up so far: the parsed files, in look-up
    // order. Read once, so that every text of a table comes from one
    // reading of the bundle.
    mutable std::mutex tablesLock;
    mutable std::map<std::string, std::vector<StringsTable>> tables;
};

std::string CFBundlePathForExecutable(const std::string &executablePath) {
    std::string folder = ParentFolder(executablePath);
    std::string parent = ParentFolder(folder);
    if (LastPathComponent(folder) == "Contents" && parent.ends_with(".app")) return parent;
    if (LastPathComponent(parent) == "Contents" && ParentFolder(parent).ends_with(".app")) return ParentFolder(parent);
    return folder;
}

namespace {

// Why ReadFile gave nothing, as a phrase: its errno values named.
std::string ReadFailureText(int failure) {
    static_assert(kMaxResourceFileBytes == 16 * 1024 * 1024, "the phrase below names this limit");
    if (failure == EINVAL) return "it is not a regular file";
    if (failure == EFBIG) return "it is larger than 16 MiB";
    return std::string("it cannot be read (") + std::strerror(failure) + ")";
}

__CFBundle *CreateBundleAtPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!IsDirectory(path)) return nullptr;
    auto *bundle = new __CFBundle();
    bundle->path = path;
    std::string contents = path == "/" ? "/Contents" : path + "/Contents";
    std::string infoFolder = IsDirectory(contents) ? contents : path;
    bundle->resources = IsDirectory(contents) ? contents + "/Resources" : path;
    std::string bytes;
    int failure = 0;
    if (ReadFile(infoFolder + "/Info.plist", &bytes, &failure)) {
        plistguard::Problem problem = plistguard::Problem::kNone;
        CFTypeRef info = plistcodec::CreateFromOwnedBytes(bytes, false, nullptr, &problem);
        // Any other root would be handed to dictionary calls that abort.
        if (info != nullptr && CFGetTypeID(info) == CFDictionaryGetTypeID()) {
            bundle->info = static_cast<CFDictionaryRef>(info);
        } else if (info != nullptr) {
            CFRelease(info);
            bundle->infoProblem = "it does not hold a dictionary";
        } else {
            bundle->infoProblem = plistguard::Describe(problem);
        }
    } else if (failure != ENOENT) {
        bundle->infoProblem = ReadFailureText(failure);
    }
    if (bundle->info != nullptr) {
        CFTypeRef id = CFDictionaryGetValue(bundle->info, CFSTR("CFBundleIdentifier"));
        if (id != nullptr && CFGetTypeID(id) == CFStringGetTypeID()) {
            bundle->identifier = static_cast<CFStringRef>(CFRetain(id));
        }
    }
    return bundle;
}

const __CFBundle *CheckedBundle(CFBundleRef bundle, const char *caller) {
    return static_cast<const __CFBundle *>(CFCheckedObject(bundle, kCFBundleTypeID, caller));
}

std::vector<std::string> Localizations(const std::string &resources) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(resources.c_str());
    if (dir == nullptr) return names;
    while (struct dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 6 && name.ends_with(".lproj") && IsDirectory(resources + "/" + name)) {
            names.push_back(name.substr(0, name.size() - 6));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string DevelopmentRegion(const __CFBundle *bundle) {
    if (bundle->info != nullptr) {
        CFTypeRef region = CFDictionaryGetValue(bundle->info, CFSTR("CFBundleDevelopmentRegion"));
        if (region != nullptr && CFGetTypeID(region) == CFStringGetTypeID()) {
            return CFStringText(static_cast<CFStringRef>(region));
        }
    }
    return "en";  // what bundles without the key were written in, by convention
}

// The folders a table is looked up in, in order: the user's localization,
// the development region's, the resources folder itself.
std::vector<std::string> TableFolders(const __CFBundle *bundle) {
    std::vector<std::string> localizations = Localizations(bundle->resources);
    std::string region = DevelopmentRegion(bundle);
    std::vector<std::string> folders;
    std::string chosen = CFChooseLocalization(localizations, CFUserLanguagesFromEnvironment(), region);
    if (!chosen.empty()) folders.push_back(bundle->resources + "/" + chosen + ".lproj");
    std::string fallback = CFChooseLocalization(localizations, {}, region);
    if (!fallback.empty() && fallback != chosen) folders.push_back(bundle->resources + "/" + fallback + ".lproj");
    folders.push_back(bundle->resources);
    return folders;
}

// Whether two looks at a path found the same folder, unchanged in place.
bool SameFolder(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The files of table in folders, parsed, in look-up order. A bundle
// exchanged for another at its path (loginnotice-new --replace) while they
// were read could give files of both, so they are read again then: what is
// kept was read while the path named one folder throughout.
std::vector<StringsTable> ReadTable(const __CFBundle *bundle, const std::string &table,
                                    const std::vector<std::string> &folders) {
    std::vector<StringsTable> read;
    for (int attempt = 0; attempt < 8; attempt++) {
        struct stat before = {}, after = {};
        bool known = ::stat(bundle->path.c_str(), &before) == 0;
        read.clear();
        for (const auto &folder : folders) {
            std::string bytes;
            if (!ReadFile(folder + "/" + table + ".strings", &bytes)) continue;
            StringsTable pairs;
            ParseStringsFile(bytes, &pairs);
            read.push_back(std::move(pairs));
        }
        if (!known || (::stat(bundle->path.c_str(), &after) == 0 && SameFolder(before, after))) break;
    }
    return read;
}

// The text for key from the first of the table's files that has it; a
// text missing from one language is the development region's, not the
// key. A malformed table still gives the pairs ahead of its fault. The
// files are read at the first look-up in the table for these folders (the
// user's languages may change in between) and kept, as every text the
// notice shows must come from one bundle.
bool LookUpText(const __CFBundle *bundle, const std::string &table, const std::string &key, std::string *text) {
    std::vector<std::string> folders = TableFolders(bundle);
    std::string name = table;
    for (const auto &folder : folders) name += std::string(1, '\0') + folder;
    std::lock_guard<std::mutex> hold(bundle->tablesLock);
    auto cached = bundle->tables.find(name);
    if (cached == bundle->tables.end()) cached = bundle->tables.emplace(name, ReadTable(bundle, table, folders)).first;
    for (const StringsTable &pairs : cached->second) {
        auto found = pairs.find(key);
        if (found != pairs.end()) {
            *text = found->second;
            return true;
        }
    }
    return false;
}

// The .strings files directly in folder, sorted.
std::vector<std::string> StringsFilesIn(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (struct dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 8 && name.ends_with(".strings")) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads and parses one strings file, adding a phrase for its fault to
// problems; the pairs read (all of them when true).
bool CheckStringsFile(const std::string &path, StringsTable *pairs, std::vector<std::string> *problems) {
    std::string bytes;
    int failure = 0;
    if (!ReadFile(path, &bytes, &failure)) {
        problems->push_back(path + ": " + ReadFailureText(failure));
        return false;
    }
    StringsFault fault;
    if (!ParseStringsFile(bytes, pairs, &fault)) {
        problems->push_back(path + ": line " + std::to_string(fault.line) + ": " + fault.reason);
        return false;
    }
    return true;
}

std::vector<std::string> StringsProblems(const __CFBundle *bundle, const std::vector<std::string> &keys,
                                         const std::map<std::string, size_t> &limits) {
    std::vector<std::string> problems;
    std::vector<std::string> localizations = Localizations(bundle->resources);
    // Each language's folder, then the resources folder, which stands for
    // every language when there is no language folder.
    std::vector<std::string> folders;
    for (const auto &name : localizations) folders.push_back(bundle->resources + "/" + name + ".lproj");
    folders.push_back(bundle->resources);
    for (const auto &folder : folders) {
        bool languageFolder = folder != bundle->resources;
        bool sawDefaultTable = false;
        for (const auto &name : StringsFilesIn(folder)) {
            std::string path = folder + "/" + name;
            StringsTable pairs;
            bool whole = CheckStringsFile(path, &pairs, &problems);
            if (name != "Localizable.strings") continue;
            sawDefaultTable = true;
            if (!whole) continue;  // its fault is named; what it lacks follows from it
            for (const auto &key : keys) {
                if (pairs.find(key) == pairs.end()) problems.push_back(path + ": no text for \"" + key + "\"");
            }
            std::string language = languageFolder ? LastPathComponent(folder) : "every language";
            if (languageFolder) language.resize(language.size() - std::strlen(".lproj"));
            for (const auto &[key, limit] : limits) {
                auto found = pairs.find(key);
                if (found == pairs.end() || found->second.size() <= limit) continue;
                problems.push_back(path + ": the \"" + key + "\" for '" + language + "' is " +
                                   std::to_string(found->second.size()) + " bytes, past the limit of " +
                                   std::to_string(limit) + " bytes");
            }
        }
        if (!sawDefaultTable && !keys.empty() && (languageFolder || localizations.empty())) {
            problems.push_back(folder + ": no Localizable.strings, so no text for this language");
        }
    }
    std::string region = DevelopmentRegion(bundle);
    if (!localizations.empty() && CFChooseLocalization(localizations, {}, region).empty()) {
        problems.push_back(bundle->path + ": the development region \"" + region +
                           "\" has no language folder, so other languages have no text to fall back on");
    }
    return problems;
}

}  // namespace

namespace {

// How many links of the start path are followed, as the kernel's own limit.
constexpr int kMaxLinkSteps = 40;

// path without "." components and repeated slashes, which change nothing
// the kernel finds but hide the folders' names. ".." is kept: past a link
// it means something else than the text before it.
std::string WithoutDotComponents(const std::string &path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") out += "/" + part;
        start = slash + 1;
    }
    return out.empty() ? "/" : out;
}

// X when path lies as X/Contents/MacOS/<name> and X/Contents/Info.plist
// exists; "" otherwise.
std::string BundleHoldingExecutable(const std::string &path) {
    std::string macos = ParentFolder(path);
    std::string contents = ParentFolder(macos);
    if (LastPathComponent(macos) != "MacOS" || LastPathComponent(contents) != "Contents") return "";
    struct stat st;
    if (::stat((contents + "/Info.plist").c_str(), &st) != 0) return "";
    return ParentFolder(contents);
}

// The first bundle met on the way from the path the program was started by
// (AT_EXECFN) through each of its links: a bundle whose executable is a
// link to a shared program is that bundle, and a command link in bin/ leads
// on to the program's own bundle. Else the folder for the executable's real
// path. "" when neither can be found.
// The path the program was started by. A program started from a
// descriptor (execveat, as the login window starts its items) was started
// by /dev/fd/N; the name its starter gave it, argv[0], stands in for that
// path when it leads to this same program.
const char *StartedPath() {
    const char *started = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
    std::string_view name = started != nullptr ? started : "";
    if (!name.starts_with("/dev/fd/") && !name.starts_with("/proc/self/fd/")) return started;
    const char *given = program_invocation_name;
    struct stat named, running;
    if (given != nullptr && given[0] == '/' && ::stat(given, &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
        named.st_dev == running.st_dev && named.st_ino == running.st_ino) {
        return given;
    }
    return started;
}

std::string MainBundlePath() {
    const char *started = StartedPath();
    if (started != nullptr && *started != '\0') {
        std::string path = started;
        if (path[0] != '/') {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
        }
        if (path[0] == '/') path = WithoutDotComponents(path);
        for (int step = 0; step <= kMaxLinkSteps && path[0] == '/'; ++step) {
            std::string bundle = BundleHoldingExecutable(path);
            if (!bundle.empty()) {
                char canonical[PATH_MAX];
                if (::realpath(bundle.c_str(), canonical) != nullptr) return canonical;
                break;
            }
            char target[PATH_MAX];
            ssize_t length = ::readlink(path.c_str(), target, sizeof target);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
            std::string next(target, static_cast<size_t>(length));
            path = WithoutDotComponents(next[0] == '/' ? next : ParentFolder(path) + "/" + next);
        }
    }
    char exe[PATH_MAX];
    // realpath resolves every symbolic link on the way.
    if (::realpath("/proc/self/exe", exe) == nullptr) return "";
    return CFBundlePathForExecutable(exe);
}

}  // namespace

// An owned URL for the folder at path.
static CFURLRef CreateDirectoryURL(const std::string &path) {
    CFStringRef string = CFStringCreateFromUTF8(path);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, string, kCFURLPOSIXPathStyle, true);
    CFRelease(string);
    return url;
}

extern "C" {

CFTypeID CFBundleGetTypeID(void) { return kCFBundleTypeID; }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    if (bundleURL == nullptr) return nullptr;
    CFStringRef path = CFURLCopyFileSystemPath(bundleURL, kCFURLPOSIXPathStyle);
    if (path == nullptr) return nullptr;
    __CFBundle *bundle = CreateBundleAtPath(CFStringText(path));
    CFRelease(path);
    return bundle;
}

CFBundleRef CFBundleGetMainBundle(void) {
    static __CFBundle *mainBundle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string path = MainBundlePath();
        if (path.empty()) return;
        mainBundle = CreateBundleAtPath(path);
        if (mainBundle == nullptr) return;
        CFMakeImmortal(mainBundle);
        if (mainBundle->info != nullptr) MakeImmortalTree(mainBundle->info);
    });
    return mainBundle;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    return CreateDirectoryURL(CheckedBundle(bundle, "CFBundleCopyBundleURL")->path);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    return CreateDirectoryURL(CheckedBundle(bundle, "CFBundleCopyResourcesDirectoryURL")->resources);
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    const __CFBundle *b = CheckedBundle(bundle, "CFBundleGetValueForInfoDictionaryKey");
    if (b->info == nullptr || key == nullptr) return nullptr;
    return CFDictionaryGetValue(b->info, key);
}

CFStringRef _CFBundleCopyInfoProblem(CFBundleRef bundle) {
    const __CFBundle *b = CheckedBundle(bundle, "_CFBundleCopyInfoProblem");
    return b->infoProblem.empty() ? nullptr : CFStringCreateFromUTF8(b->infoProblem);
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    return CheckedBundle(bundle, "CFBundleGetIdentifier")->identifier;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName) {
    const __CFBundle *b = CheckedBundle(bundle, "CFBundleCopyLocalizedString");
    bool haveValue = value != nullptr && CFStringGetLength(value) > 0;
    if (key == nullptr) return haveValue ? CFStringCreateCopy(nullptr, value) : CFStringCreateFromUTF8("");
    std::string table = tableName != nullptr ? CFStringText(tableName) : "Localizable";
    std::string text;
    // A table name is a file name in the bundle, never a way out of it.
    if (!table.empty() && table.find('/') == std::string::npos && table.find('\0') == std::string::npos &&
        LookUpText(b, table, CFStringText(key), &text)) {
        return CFStringCreateFromUTF8(text);
    }
    return CFStringCreateCopy(nullptr, haveValue ? value : key);
}

CFArrayRef _CFBundleCopyStringsProblems(CFBundleRef bundle, CFArrayRef requiredKeys, CFDictionaryRef byteLimits) {
    const __CFBundle *b = CheckedBundle(bundle, "_CFBundleCopyStringsProblems");
    std::vector<std::string> keys;
    CFIndex count = requiredKeys != nullptr ? CFArrayGetCount(requiredKeys) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        auto key = static_cast<CFStringRef>(CFArrayGetValueAtIndex(requiredKeys, i));
        if (key != nullptr && CFGetTypeID(key) == CFStringGetTypeID()) keys.push_back(CFStringText(key));
    }
    std::map<std::string, size_t> limits;
    CFIndex limitCount = byteLimits != nullptr ? CFDictionaryGetCount(byteLimits) : 0;
    if (limitCount > 0) {
        std::vector<const void *> names(static_cast<size_t>(limitCount)), values(static_cast<size_t>(limitCount));
        CFDictionaryGetKeysAndValues(byteLimits, names.data(), values.data());
        for (CFIndex i = 0; i < limitCount; ++i) {
            auto key = static_cast<CFStringRef>(names[static_cast<size_t>(i)]);
            auto number = static_cast<CFNumberRef>(values[static_cast<size_t>(i)]);
            long long limit = 0;
            if (key == nullptr || CFGetTypeID(key) != CFStringGetTypeID() || number == nullptr ||
                CFGetTypeID(number) != CFNumberGetTypeID() ||
                !CFNumberGetValue(number, kCFNumberLongLongType, &limit) ||
                limit < 0) {
                continue;
            }
            limits[CFStringText(key)] = static_cast<size_t>(limit);
        }
    }
    CFMutableArrayRef problems = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const auto &problem : StringsProblems(b, keys, limits)) {
        CFStringRef phrase = CFStringCreateFromUTF8(problem);
        CFArrayAppendValue(problems, phrase);
        CFRelease(phrase);
    }
    return problems;
}

CFDataRef _CFBundleCopyResourceFileData(CFBundleRef bundle, CFStringRef fileName, int *error) {
    const __CFBundle *b = CheckedBundle(bundle, "_CFBundleCopyResourceFileData");
    int failure = EINVAL;
    std::string bytes;
    std::string name = fileName != nullptr ? CFStringText(fileName) : "";
    // A file name in the resources folder, never a way out of it.
    bool isName = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                  name.find('\0') == std::string::npos;
    CFDataRef data = nullptr;
    if (isName && ReadFile(b->resources + "/" + name, &bytes, &failure)) {
        data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
        if (data == nullptr) failure = ENOMEM;
    }
    if (error != nullptr) *error = data != nullptr ? 0 : failure;
    return data;
}

}  // extern "C"
