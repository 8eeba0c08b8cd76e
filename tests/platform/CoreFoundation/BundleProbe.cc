// Prints what the bundle services find for the running program: the main
// bundle's folder, its resources folder and its localized "message" (or the
// key given as the one argument), one a line. The bundle tests copy this
// program into bundles and run it there.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>
#include <string>

namespace {

std::string Text(CFStringRef string) {
    // Room for the longest text a notice shows (16 KiB) with space to spare.
    static char buffer[64 * 1024];
    return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<unconvertible>";
}

std::string PathOf(CFURLRef url) {
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    std::string text = Text(path);
    CFRelease(path);
    CFRelease(url);
    return text;
}

}  // namespace

int main(int argc, char *argv[]) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) {
        std::puts("<no bundle>");
        return 1;
    }
    std::string folder = PathOf(CFBundleCopyBundleURL(bundle));
    std::string resources = PathOf(CFBundleCopyResourcesDirectoryURL(bundle));
    CFStringRef key = CFStringCreateWithCString(nullptr, argc > 1 ? argv[1] : "message", kCFStringEncodingUTF8);
    CFStringRef message = CFBundleCopyLocalizedString(bundle, key, nullptr, nullptr);
    CFRelease(key);
    std::printf("%s\n%s\n%s\n", folder.c_str(), resources.c_str(), Text(message).c_str());
    CFRelease(message);
    return 0;
}
