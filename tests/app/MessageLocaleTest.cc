// The alert's text and GTK's own follow one rule: for each environment, a
// child process applies the application's locale rule, then reads the
// shipped bundle's "message" and GTK's translation of one of its button
// labels, both as the running alert would.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "MessageLocale.h"

namespace {

struct Case {
    const char *name;
    std::map<std::string, std::string> variables;
    const char *language;  // what both the body and GTK must speak
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// GTK's "_Cancel" in each language the bundle ships, from GTK's catalogue.
const std::map<std::string, std::string> kGtkCancel = {
    {"en", "_Cancel"}, {"de", "_Abbrechen"}, {"fr", "A_nnuler"}};

const char *const kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// The "message" of the shipped bundle's strings table for language.
std::string ShippedMessage(const std::string &language) {
    std::ifstream in(std::string(LOGINNOTICE_BUNDLE_DIR) + "/Contents/Resources/" + language +
                     ".lproj/Localizable.strings");
    std::string line;
    const std::string prefix = "\"message\" = \"";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size(), line.size() - prefix.size() - 2);
    }
    return "";
}

// In a child: the environment, the rule, then "<body>\n<GTK's label>".
std::string RunRule(const Case &c) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        for (const char *name : kLanguageVariables) unsetenv(name);
        for (const auto &[name, value] : c.variables) setenv(name.c_str(), value.c_str(), 1);
        FollowMessageLocale();
        CFStringRef path = CFStringCreateWithCString(nullptr, LOGINNOTICE_BUNDLE_DIR, kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        CFRelease(path);
        CFBundleRef bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        std::string body = "no bundle";
        if (bundle != nullptr) {
            CFStringRef text = CFBundleCopyLocalizedString(bundle, CFSTR("message"), nullptr, nullptr);
            char buffer[1024] = "";
            CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
            body = buffer;
            CFRelease(text);
            CFRelease(bundle);
        }
        std::string out = body + "\n" + dgettext("gtk30", "_Cancel");
        ssize_t written = write(fds[1], out.data(), out.size());
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

class MessageLocaleTest : public ::testing::TestWithParam<Case> {};

TEST_P(MessageLocaleTest, BodyAndGtkSpeakOneLanguage) {
    const Case &c = GetParam();
    std::string language = c.language;
    EXPECT_EQ(RunRule(c), ShippedMessage(language) + "\n" + kGtkCancel.at(language));
}

const Case kCases[] = {
    // gettext ignores LANGUAGE under C and POSIX, however they are reached.
    {"CLocaleIgnoresLanguage", {{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, "en"},
    {"PosixLocaleIgnoresLanguage", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "de"}}, "en"},
    {"LangCIgnoresLanguage", {{"LANG", "C"}, {"LANGUAGE", "fr"}}, "en"},
    {"NoLocaleIgnoresLanguage", {{"LANGUAGE", "de"}}, "en"},
    {"MessagesCategoryCIgnoresLanguage", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "C"}, {"LANGUAGE", "de"}}, "en"},
    // A locale that is not installed leaves the process in C.
    {"UninstalledLocaleIsC", {{"LANG", "de_XX.UTF-8"}, {"LANGUAGE", "fr"}}, "en"},
    {"UninstalledMessagesLocaleIsC", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "fr_XX"}, {"LANGUAGE", "de"}}, "en"},
    // Any other locale lets LANGUAGE choose, first fit first.
    {"CUtf8FollowsLanguage", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "de"},
    {"ListFollowsItsFirstEntry", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fr:de"}}, "fr"},
    {"EmptyLcAllCountsAsUnset", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "de"},
    {"NothingAskedIsEnglish", {{"LANG", "C.UTF-8"}}, "en"},
};

INSTANTIATE_TEST_SUITE_P(Environments, MessageLocaleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
