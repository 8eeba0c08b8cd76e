#include "CheckNotice.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CoreFoundation.h>

#include "BundleExecutable.h"
#include "CFText.h"
#include "NoticeTextLimits.h"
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

// Why the notice would refuse the bundle's menu bar file (and end with a
// failure status), or "". A bundle without one shows no menu bar, which is
// no fault of its texts.
std::string NibProblem(CFBundleRef bundle) {
    int error = 0;
    CFDataRef data = _CFBundleCopyResourceFileData(bundle, CFSTR("Regmain.ui"), &error);
    if (data == nullptr) {
        if (error == ENOENT) return "";
        if (error == EFBIG) return "it is larger than 16 MiB";
        if (error == EINVAL) return "it is not a regular file";
        return std::string("it cannot be read (") + std::strerror(error) + ")";
    }
    CFStringRef problem = _CarbonCopyNibTextProblem(data);
    CFRelease(data);
    if (problem == nullptr) return "";
    std::string why = Text(problem);
    CFRelease(problem);
    return ShownText(why.empty() ? "it cannot be read" : why) + "; the notice would show no menu bar";
}

const long long kMessageLimit = kMaxNoticeMessageBytes;
const long long kExplanationLimit = kMaxNoticeExplanationBytes;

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
    CFNumberRef messageLimit = CFNumberCreate(nullptr, kCFNumberLongLongType, &kMessageLimit);
    CFNumberRef explanationLimit = CFNumberCreate(nullptr, kCFNumberLongLongType, &kExplanationLimit);
    const void *limits[] = {messageLimit, explanationLimit};
    CFDictionaryRef byteLimits = CFDictionaryCreate(nullptr, keys, limits, 2, &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks);
    CFRelease(messageLimit);
    CFRelease(explanationLimit);
    CFArrayRef found = _CFBundleCopyStringsProblems(bundle, required, byteLimits);
    CFRelease(byteLimits);
    for (CFIndex i = 0; i < CFArrayGetCount(found); i++) {
        problems.push_back(ShownText(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(found, i)))));
    }
    CFRelease(found);
    CFRelease(required);
    std::string nibProblem = NibProblem(bundle);
    if (!nibProblem.empty()) problems.push_back(ShownPath(path + "/Contents/Resources/Regmain.ui") + ": " + nibProblem);
    CFRelease(bundle);
    return problems;
}
