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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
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

// The table's pairs, from the first of these that holds the table file: the
// user's localization, the development region's, the resources folder
// itself. False when there is no such file.
bool LoadTable(const __CFBundle *bundle, const std::string &table, StringsTable *pairs) {
    std::vector<std::string> localizations = Localizations(bundle->resources);
    std::string region = DevelopmentRegion(bundle);
    std::vector<std::string> folders;
    std::string chosen = CFChooseLocalization(localizations, CFUserLanguagesFromEnvironment(), region);
    if (!chosen.empty()) folders.push_back(bundle->resources + "/" + chosen + ".lproj");
    std::string fallback = CFChooseLocalization(localizations, {}, region);
    if (!fallback.empty() && fallback != chosen) folders.push_back(bundle->resources + "/" + fallback + ".lproj");
    folders.push_back(bundle->resources);
    for (const auto &folder : folders) {
        std::string bytes;
        if (ReadFile(folder + "/" + table + ".strings", &bytes)) {
            // A malformed table still gives the pairs ahead of its fault.
            ParseStringsFile(bytes, pairs);
            return true;
        }
    }
    return false;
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
        char exe[PATH_MAX];
        // realpath resolves every symbolic link on the way, so a link to the
        // executable (a launcher in bin/) still finds the bundle.
        if (::realpath("/proc/self/exe", exe) == nullptr) return;
        mainBundle = CreateBundleAtPath(CFBundlePathForExecutable(exe));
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
    StringsTable pairs;
    // A table name is a file name in the bundle, never a way out of it.
    if (!table.empty() && table.find('/') == std::string::npos && table.find('\0') == std::string::npos &&
        LoadTable(b, table, &pairs)) {
        auto found = pairs.find(CFStringText(key));
        if (found != pairs.end()) return CFStringCreateFromUTF8(found->second);
    }
    return CFStringCreateCopy(nullptr, haveValue ? value : key);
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
