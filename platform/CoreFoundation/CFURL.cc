// File URLs: a URL here is an absolute or relative POSIX path and whether it
// names a folder, which is all the bundle services need.
#include "CFRuntime.h"
#include "CFStringInternal.h"

#include <functional>
#include <string>

struct __CFURL : CFObject {
    __CFURL(std::string p, bool directory) : CFObject(kCFURLTypeID), path(std::move(p)), isDirectory(directory) {}
    bool Equal(const CFObject *other) const override {
        auto *url = static_cast<const __CFURL *>(other);
        return other->type == type && url->path == path && url->isDirectory == isDirectory;
    }
    CFHashCode Hash() const override { return std::hash<std::string>{}(path); }

    std::string path;  // without a trailing '/', except for "/" itself
    bool isDirectory;
};

extern "C" {

CFTypeID CFURLGetTypeID(void) { return kCFURLTypeID; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
    if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    std::string path = CFStringText(filePath);
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    // A path names the same file with or without trailing slashes; keep one
    // spelling so that copying the path back gives no trailing '/'.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return new __CFURL(std::move(path), isDirectory != 0);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    auto *url = static_cast<const __CFURL *>(CFCheckedObject(anURL, kCFURLTypeID, "CFURLCopyFileSystemPath"));
    if (pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return CFStringCreateFromUTF8(url->path);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
    return static_cast<const __CFURL *>(CFCheckedObject(anURL, kCFURLTypeID, "CFURLHasDirectoryPath"))->isDirectory;
}

}  // extern "C"
