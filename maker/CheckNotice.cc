#include "CheckNotice.h"

#include <CoreFoundation/CoreFoundation.h>

#include "BundleExecutable.h"
#include "CFText.h"
#include "ShownText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Text(CFStringRef string) {
    std::string text;
    if (string == nullptr || !StringToUtf8(string, &text)) return "";
    return text;
}

}  // namespace

std::vector<std::string> NoticeProblems(const std::string &path) {
    std::vector<std::string> problems;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Most often a typo: "not a folder" would send the reader looking
        // for a file there.
        std::string why = errno == ENOENT || errno == ENOTDIR
                              ? "it does not exist"
                              : std::string("it cannot be read (") + std::strerror(errno) + ")";
        problems.push_back(ShownPath(path) + ": " + why);
        return problems;
    }
    if (!S_ISDIR(st.st_mode)) {
        problems.push_back(ShownPath(path) + ": it is not a folder");
        return problems;
    }
    std::string program, why;
    if (!FindBundleExecutable(path, &program, &why)) problems.push_back(ShownPath(path) + ": " + why);

    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = text != nullptr ? CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true)
                                   : nullptr;
    CFBundleRef bundle = url != nullptr ? CFBundleCreate(nullptr, url) : nullptr;
    if (url != nullptr) CFRelease(url);
    if (text != nullptr) CFRelease(text);
    if (bundle == nullptr) {
        problems.push_back(ShownPath(path) + ": it cannot be read as a bundle");
        return problems;
    }
    CFStringRef infoProblem = _CFBundleCopyInfoProblem(bundle);
    if (infoProblem != nullptr) {
        // FindBundleExecutable names an unusable Info.plist already.
        if (problems.empty()) problems.push_back(ShownPath(path + "/Contents/Info.plist") + ": " + Text(infoProblem));
        CFRelease(infoProblem);
    }
    const void *keys[] = {CFSTR("message"), CFSTR("explanation")};
    CFArrayRef required = CFArrayCreate(nullptr, keys, 2, &kCFTypeArrayCallBacks);
    CFArrayRef found = _CFBundleCopyStringsProblems(bundle, required);
    for (CFIndex i = 0; i < CFArrayGetCount(found); i++) {
        problems.push_back(ShownText(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(found, i)))));
    }
    CFRelease(found);
    CFRelease(required);
    CFRelease(bundle);
    return problems;
}
