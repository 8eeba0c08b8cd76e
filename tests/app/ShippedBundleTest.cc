// The LoginNotice bundle as the build lays it out: Info.plist names the
// executable that is there, and every shipped language has its own texts.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// A null or non-string value becomes a marker text, so a missing Info.plist key fails its
// comparison readably instead of crashing. The buffer counts the terminator: a string needing more
// than 4095 bytes of UTF-8 comes back as the second marker.
std::string Text(CFTypeRef value) {
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return "<not a string>";
    char buffer[4096];
    return CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8)
               ? buffer
               : "<unconvertible>";
}

// The caller owns the returned bundle and must release it; it is null when no bundle can be made
// from the folder.
CFBundleRef CreateShippedBundle() {
    CFStringRef path = CFStringCreateWithCString(nullptr, LOGINNOTICE_BUNDLE_DIR, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    return bundle;
}

TEST(ShippedBundle, InfoPlistNamesTheExecutable) {
    CFBundleRef bundle = CreateShippedBundle();
    ASSERT_NE(bundle, nullptr);
    std::string executable = Text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleExecutable")));
    EXPECT_EQ(executable, "LoginNotice");
    EXPECT_EQ(Text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleName"))), "LoginNotice");
    EXPECT_EQ(Text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleDevelopmentRegion"))), "en");
    std::string folder = LOGINNOTICE_BUNDLE_DIR;
    // The path is built from the name Info.plist gave, so entry and file are checked against each
    // other.
    EXPECT_EQ(access((folder + "/Contents/MacOS/" + executable).c_str(), X_OK), 0);
    EXPECT_EQ(access((folder + "/Contents/Resources/Regmain.ui").c_str(), R_OK), 0);
    CFRelease(bundle);
}

TEST(ShippedBundle, EveryLanguageHasItsOwnTexts) {
    CFBundleRef bundle = CreateShippedBundle();
    ASSERT_NE(bundle, nullptr);
    const char *saved = std::getenv("LANGUAGE");
    // Copied because setenv below may invalidate what getenv returned; afterwards the pointer only
    // tells unset from empty.
    std::string savedValue = saved ? saved : "";
    std::set<std::string> messages, explanations;
    const char *languages[] = {"en", "de", "fr"};
    for (const char *language : languages) {
        // The same bundle object serves all three languages, so a table kept from the first would
        // show up as a repeat below.
        setenv("LANGUAGE", language, 1);
        for (auto [key, seen] : {std::pair{CFSTR("message"), &messages}, std::pair{CFSTR("explanation"), &explanations}}) {
            CFStringRef text = CFBundleCopyLocalizedString(bundle, key, nullptr, nullptr);
            std::string value = Text(text);
            CFRelease(text);
            // Without a default value, a failed lookup returns the key itself, "message" for
            // "message".
            EXPECT_NE(value, Text(key)) << language << ": the table lacks the key";
            EXPECT_TRUE(seen->insert(value).second) << language << " repeats another language: " << value;
        }
    }
    if (saved) setenv("LANGUAGE", savedValue.c_str(), 1);
    else unsetenv("LANGUAGE");
    CFRelease(bundle);
}

}  // namespace
