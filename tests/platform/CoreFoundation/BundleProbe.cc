// Prints what the bundle services find for the running program: the main
// bundle's folder, its resources folder and its localized "message" (or the
// key given as the one argument), one a line. The bundle tests copy this
// program into bundles and run it there. Started by a login, which passes
// no argument, BUNDLE_PROBE_KEYS (keys separated by commas) names the keys
// instead, looked up one by one as the notice does, BUNDLE_PROBE_PAUSE
// seconds apart, so that a change of the bundle between two look-ups shows.
#include <CoreFoundation/CoreFoundation.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    std::vector<std::string> keys{argc > 1 ? argv[1] : "message"};
    const char *named = std::getenv("BUNDLE_PROBE_KEYS");
    if (argc == 1 && named != nullptr && *named != '\0') {
        keys.clear();
        for (std::string rest = named;;) {
            size_t comma = rest.find(',');
            keys.push_back(rest.substr(0, comma));
            if (comma == std::string::npos) break;
            rest.erase(0, comma + 1);
        }
    }
    const char *pause = std::getenv("BUNDLE_PROBE_PAUSE");
    double seconds = pause != nullptr ? std::atof(pause) : 0.0;
    std::string out = folder + "\n" + resources + "\n";
    for (size_t i = 0; i < keys.size(); i++) {
        if (i > 0 && seconds > 0) {
            struct timespec wait = {static_cast<time_t>(seconds),
                                    static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
            ::nanosleep(&wait, nullptr);
        }
        CFStringRef key = CFStringCreateWithCString(nullptr, keys[i].c_str(), kCFStringEncodingUTF8);
        CFStringRef text = CFBundleCopyLocalizedString(bundle, key, nullptr, nullptr);
        CFRelease(key);
        out += Text(text) + "\n";
        CFRelease(text);
    }
    // One write: a login's output file may be shared with other writers.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
