// File URLs and bundles over real folders: layout, Info.plist, localized
// strings in the user's language, and the main bundle of a real program.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CFBundleInternal.h"

namespace fs = std::filesystem;

namespace {

// The variables the user's language is read from. SetUp saves and clears all four and TearDown
// puts them back, so the language of the machine that runs the tests cannot decide which table is
// picked.
const char *const kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Borrows the string and never releases it, so it also suits the results of Get functions. NULL
// becomes a visible "<null>", which lets a comparison fail with a readable message. The buffer
// must hold the UTF-8 bytes and the closing NUL; a longer text gives "<unconvertible>".
std::string Text(CFStringRef string) {
    if (string == nullptr) return "<null>";
    char buffer[4096];
    return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<unconvertible>";
}

// The caller owns the result and must release it, or the leak check in TearDown fails.
CFStringRef MakeString(const std::string &text) {
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// The path of an owned URL, which it releases; "<null>" for NULL.
std::string TakePath(CFURLRef url) {
    if (url == nullptr) return "<null>";
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    std::string text = Text(path);
    // Text accepts NULL but CFRelease must not be given it, hence the check here.
    if (path != nullptr) CFRelease(path);
    // Releasing here lets a test nest a Copy or Create call straight into an EXPECT_EQ without
    // holding the URL in a variable.
    CFRelease(url);
    return text;
}

void WriteFile(const fs::path &path, const std::string &bytes) {
    // An ofstream does not create folders, so the parents are made first. A test can then build a
    // whole bundle tree just by naming its files.
    fs::create_directories(path.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it,
    // so the file is complete before a bundle reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string InfoPlist(const std::string &developmentRegion) {
    // With no region the key is left out altogether, not written with an empty value. The region
    // goes into the XML unescaped, so it must not hold characters such as & or <.
    std::string region = developmentRegion.empty()
                             ? ""
                             : "<key>CFBundleDevelopmentRegion</key><string>" + developmentRegion + "</string>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>org.example.Probe</string>"
           "<key>CFBundleName</key><string>Probe</string>" +
           region + "</dict></plist>\n";
}

// One line of a .strings table: Pair("message", "Hello") gives "message" = "Hello"; and a newline.
// Nothing is escaped, so a quote or backslash in either part would change how the line parses.
std::string Pair(const std::string &key, const std::string &value) {
    return "\"" + key + "\" = \"" + value + "\";\n";
}

// Gives each test its own folder, an environment without language settings and a starting count of
// live objects. A test must release whatever it creates, since TearDown compares the count again.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/loginnotice-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char *name : kLanguageVariables) {
            const char *value = std::getenv(name);
            // The value is copied before unsetenv, because the pointer from getenv need not stay
            // valid once the environment changes. An empty optional means the variable was not
            // set, which differs from being set to nothing.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        CFBundleGetMainBundle();  // made once per process; not this test's object
        // Taken after the main bundle exists. If that bundle were first created inside a test, its
        // objects would count as that test's leak.
        liveAtStart_ = _CFGetLiveObjectCount();
    }

    void TearDown() override {
        // EXPECT and not ASSERT, so that after a leak the environment is still restored and the
        // folder still removed.
        EXPECT_EQ(_CFGetLiveObjectCount(), liveAtStart_) << "objects were leaked";
        for (const auto &[name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        fs::remove_all(root_, ignored);
    }

    static void SetLanguages(const std::map<std::string, std::string> &variables) {
        // Clearing first keeps one case from leaking into the next. After a case with
        // LC_ALL=fr_FR.UTF-8, one that sets only LC_MESSAGES and LANG would otherwise still run
        // with the French LC_ALL.
        for (const char *name : kLanguageVariables) unsetenv(name);
        for (const auto &[name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
    }

    // An owned bundle for the folder at path; NULL when there is none.
    static CFBundleRef CreateBundle(const std::string &path) {
        // The path must not be empty, because then no URL is made and the code below uses and
        // releases the URL unchecked. The string and the URL are released as soon as the next
        // object has been made; the caller owns only the bundle.
        CFStringRef string = MakeString(path);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, string, kCFURLPOSIXPathStyle, true);
        CFRelease(string);
        CFBundleRef bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        return bundle;
    }

    // The localized text, as UTF-8; value and table may be NULL.
    static std::string Localized(CFBundleRef bundle, const char *key, const char *value = nullptr,
                                 const char *table = nullptr) {
        // A NULL value or table is passed on as NULL, not as an empty string. All strings made
        // here are released again, so a call leaves the live count as it was.
        CFStringRef k = MakeString(key);
        CFStringRef v = value ? MakeString(value) : nullptr;
        CFStringRef t = table ? MakeString(table) : nullptr;
        CFStringRef text = CFBundleCopyLocalizedString(bundle, k, v, t);
        std::string result = Text(text);
        CFRelease(text);
        CFRelease(k);
        if (v) CFRelease(v);
        if (t) CFRelease(t);
        return result;
    }

    // Absolute and without a trailing slash, so tests append "/name" to it and can compare the
    // result with the paths a bundle reports.
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
    CFIndex liveAtStart_ = 0;
};

TEST_F(BundleTest, URLPathsLoseTrailingSlashes) {
    // Stripping stops at the root: "//" becomes "/", not an empty path. A relative path stays
    // relative, and a space or a letter outside ASCII comes back as it was, without percent
    // escapes.
    const struct {
        const char *given;
        const char *expected;
    } cases[] = {
        {"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a/b//", "/a/b"}, {"/", "/"}, {"//", "/"},
        {"relative/x/", "relative/x"}, {"/with space/\xC3\xA9", "/with space/\xC3\xA9"},
    };
    for (const auto &c : cases) {
        CFStringRef path = MakeString(c.given);
        EXPECT_EQ(TakePath(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true)), c.expected)
            << c.given;
        CFRelease(path);
    }
}

TEST_F(BundleTest, URLRefusesEmptyPathAndOtherStyles) {
    CFStringRef empty = MakeString("");
    // A refusal must leave nothing behind either: an object made before the NULL is returned would
    // show up in TearDown's count.
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, empty, kCFURLPOSIXPathStyle, true), nullptr);
    CFRelease(empty);
    CFStringRef path = MakeString("/a");
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, path, 2 /* Windows */, true), nullptr);
    // The last argument alone decides what CFURLHasDirectoryPath answers here: false is passed, so
    // false is expected.
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
    EXPECT_EQ(CFURLCopyFileSystemPath(url, 1 /* HFS */), nullptr);
    EXPECT_FALSE(CFURLHasDirectoryPath(url));
    EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
    CFRelease(url);
    CFRelease(path);
}

TEST_F(BundleTest, BundleFolderForExecutable) {
    // The bundle is the executable's own folder unless that is an .app, its Contents or its
    // Contents/MacOS; then it is the .app. For /x/A.app/Contents/MacOS/sub/A the folder is sub, so
    // nothing is stripped, and A.apps does not count as an .app. A program in the root gives "/",
    // not an empty path.
    const struct {
        const char *executable;
        const char *bundle;
    } cases[] = {
        {"/x/A.app/Contents/MacOS/A", "/x/A.app"},
        {"/x/A.app/Contents/A", "/x/A.app"},
        {"/x/A.app/A", "/x/A.app"},
        {"/x/bin/tool", "/x/bin"},
        {"/x/Contents/MacOS/A", "/x/Contents/MacOS"},      // no .app around Contents
        {"/x/A.app/Contents/MacOS/sub/A", "/x/A.app/Contents/MacOS/sub"},
        {"/x/A.apps/Contents/MacOS/A", "/x/A.apps/Contents/MacOS"},
        {"/tool", "/"},
    };
    for (const auto &c : cases) EXPECT_EQ(CFBundlePathForExecutable(c.executable), c.bundle) << c.executable;
}

TEST_F(BundleTest, ApplicationAndFlatLayouts) {
    // The space in the folder name would show up as %20 if a URL escape slipped into a returned
    // path.
    std::string app = root_ + "/Some Folder/Probe.app";
    WriteFile(app + "/Contents/Info.plist", InfoPlist("en"));
    fs::create_directories(app + "/Contents/Resources");
    std::string flat = root_ + "/flat";
    fs::create_directories(flat);

    // Given with a trailing slash, yet the URL read back below is expected without one.
    CFBundleRef bundle = CreateBundle(app + "/");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
    EXPECT_EQ(TakePath(CFBundleCopyBundleURL(bundle)), app);
    EXPECT_EQ(TakePath(CFBundleCopyResourcesDirectoryURL(bundle)), app + "/Contents/Resources");
    // The identifier and the Info.plist value come from Get functions, so the bundle owns them.
    // They are not released here and must not be used after the bundle is.
    EXPECT_EQ(Text(CFBundleGetIdentifier(bundle)), "org.example.Probe");
    CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(static_cast<CFStringRef>(name)), "Probe");
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("NoSuchKey")), nullptr);
    CFRelease(bundle);

    bundle = CreateBundle(flat);
    ASSERT_NE(bundle, nullptr);
    // Without a Contents folder the folder serves as its own resources folder. A missing
    // Info.plist does not prevent the bundle; it only leaves the identifier NULL.
    EXPECT_EQ(TakePath(CFBundleCopyBundleURL(bundle)), flat);
    EXPECT_EQ(TakePath(CFBundleCopyResourcesDirectoryURL(bundle)), flat);
    EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr);
    CFRelease(bundle);

    WriteFile(root_ + "/file", "x");
    // An existing path is not enough: a regular file is refused just like a path that does not
    // exist.
    EXPECT_EQ(CreateBundle(root_ + "/file"), nullptr);
    EXPECT_EQ(CreateBundle(root_ + "/missing"), nullptr);
}

// Info.plist is outside input: a root that is not a dictionary, or a FIFO
// that would never give an end, reads as no Info.plist at all.
TEST_F(BundleTest, InfoPlistThatIsNoDictionaryOrNoFileReadsAsNone) {
    const struct {
        const char *name;
        const char *bytes;  // nullptr: a FIFO
    } cases[] = {
        {"array", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"string", "<plist version=\"1.0\"><string>CFBundleExecutable</string></plist>"},
        {"fifo", nullptr},
    };
    for (const auto &c : cases) {
        std::string app = root_ + "/" + c.name + ".app";
        // mkfifo does not create parent folders, so Contents is made here for both branches.
        fs::create_directories(app + "/Contents");
        if (c.bytes != nullptr) {
            WriteFile(app + "/Contents/Info.plist", c.bytes);
        } else {
            // Opening a FIFO for reading normally waits for a writer, and none ever comes. A
            // reader that opened it plainly would hang this test instead of failing it.
            ASSERT_EQ(mkfifo((app + "/Contents/Info.plist").c_str(), 0600), 0);
        }
        CFBundleRef bundle = CreateBundle(app);
        // A useless Info.plist must not cost the caller the bundle itself, only the values read
        // from it.
        ASSERT_NE(bundle, nullptr) << c.name;
        EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleExecutable")), nullptr) << c.name;
        EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr) << c.name;
        CFRelease(bundle);
    }
}

// One bundle, many user settings: the table comes from the best-fitting
// language, else the development region.
TEST_F(BundleTest, LocalizedStringFollowsUserLanguage) {
    std::string app = root_ + "/Probe.app";
    std::string resources = app + "/Contents/Resources";
    WriteFile(app + "/Contents/Info.plist", InfoPlist("en"));
    WriteFile(resources + "/en.lproj/Localizable.strings", Pair("message", "Hello"));
    WriteFile(resources + "/de.lproj/Localizable.strings", Pair("message", "Hallo"));
    WriteFile(resources + "/fr_CA.lproj/Localizable.strings", Pair("message", "Allo"));
    // LANGUAGE comes before LC_ALL, LC_MESSAGES and LANG in these cases. "ja:de:en" passes over
    // ja, which has no folder, and takes de before en. With LC_ALL=fr_FR.UTF-8 there is no exact
    // match, so fr_CA serves as the same language. With ja alone, or LANG=C, nothing fits and the
    // development region en gives "Hello".
    const struct {
        std::map<std::string, std::string> variables;
        const char *expected;
    } cases[] = {
        {{}, "Hello"},
        {{{"LANG", "de_DE.UTF-8"}}, "Hallo"},
        {{{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, "Hallo"},
        {{{"LANGUAGE", "ja:de:en"}}, "Hallo"},
        {{{"LANGUAGE", "ja"}}, "Hello"},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "Allo"},
        {{{"LC_MESSAGES", "de_AT"}, {"LANG", "fr_CA"}}, "Hallo"},
        {{{"LANG", "C"}}, "Hello"},
    };
    // Made once, before the loop, on purpose: the same bundle must answer each case anew, so a
    // language choice remembered from an earlier call would fail here.
    CFBundleRef bundle = CreateBundle(app);
    ASSERT_NE(bundle, nullptr);
    for (const auto &c : cases) {
        SetLanguages(c.variables);
        std::string label;
        for (const auto &[name, value] : c.variables) label += name + "=" + value + " ";
        EXPECT_EQ(Localized(bundle, "message"), c.expected) << label;
    }
    CFRelease(bundle);
}

TEST_F(BundleTest, MissingTextsGiveValueOrKey) {
    std::string app = root_ + "/Probe.app";
    std::string resources = app + "/Contents/Resources";
    WriteFile(app + "/Contents/Info.plist", InfoPlist("en"));
    WriteFile(resources + "/en.lproj/Localizable.strings", Pair("message", "Hello") + Pair("only-en", "English"));
    WriteFile(resources + "/en.lproj/Extra.strings", Pair("extra", "Extra in English"));
    WriteFile(resources + "/de.lproj/Localizable.strings", Pair("message", "Hallo"));
    WriteFile(resources + "/Plain.strings", Pair("plain", "not localized"));
    // The middle line lacks its semicolon. Reading stops there but keeps what came before, so
    // "before" is found while "after" comes back as its own key.
    WriteFile(resources + "/Bad.strings", Pair("before", "kept") + "\"broken\" = \"x\"\n" + Pair("after", "lost"));
    // Lies three folders above Resources, just where the table name "../../../Outside" would lead
    // if it were simply joined to the resources path. The case expects the key and not "outside",
    // so such a name must not be followed.
    WriteFile(root_ + "/Outside.strings", Pair("message", "outside"));
    SetLanguages({{"LANGUAGE", "de"}});
    CFBundleRef bundle = CreateBundle(app);
    ASSERT_NE(bundle, nullptr);
    // The order of fallback is the user's language, then the development region, then the given
    // value, then the key. "only-en" gives "English" even with a value supplied, because a real
    // text wins over the fallback. Plain.strings lies directly in Resources, outside any language
    // folder, and is still found.
    const struct {
        const char *key, *value, *table, *expected;
    } cases[] = {
        {"message", nullptr, nullptr, "Hallo"},
        {"message", nullptr, "Localizable", "Hallo"},
        // What the German table lacks is the development region's text.
        {"only-en", nullptr, nullptr, "English"},
        {"only-en", "fallback", nullptr, "English"},
        {"nowhere", "fallback", nullptr, "fallback"},
        {"nowhere", "", nullptr, "nowhere"},
        // A table the German folder lacks comes from the development region.
        {"extra", nullptr, "Extra", "Extra in English"},
        {"plain", nullptr, "Plain", "not localized"},
        {"message", nullptr, "NoSuchTable", "message"},
        {"message", "fallback", "NoSuchTable", "fallback"},
        {"before", nullptr, "Bad", "kept"},
        {"after", nullptr, "Bad", "after"},
        {"message", nullptr, "../../../Outside", "message"},
        {"message", nullptr, "", "message"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Localized(bundle, c.key, c.value, c.table), c.expected)
            << c.key << " in " << (c.table ? c.table : "(default)");
    }
    CFRelease(bundle);
}

TEST_F(BundleTest, DevelopmentRegionFromInfoPlistOrEnglish) {
    // "German" must lead to de.lproj just as "de" does, so a language name is accepted as well as
    // a code. Without the key, English is taken.
    const struct {
        const char *region;  // "" for none in Info.plist
        const char *expected;
    } cases[] = {{"de", "Hallo"}, {"German", "Hallo"}, {"", "Hello"}};
    for (const auto &c : cases) {
        // Each case gets its own .app folder, so no bundle sees files written for another.
        std::string app = root_ + "/" + (c.region[0] ? c.region : "none") + ".app";
        WriteFile(app + "/Contents/Info.plist", InfoPlist(c.region));
        WriteFile(app + "/Contents/Resources/en.lproj/Localizable.strings", Pair("message", "Hello"));
        WriteFile(app + "/Contents/Resources/de.lproj/Localizable.strings", Pair("message", "Hallo"));
        // The bundle has no Japanese folder, so the development region alone decides the result.
        SetLanguages({{"LANGUAGE", "ja"}});
        CFBundleRef bundle = CreateBundle(app);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(Localized(bundle, "message"), c.expected) << c.region;
        CFRelease(bundle);
    }
}

TEST_F(BundleTest, ReadsUTF16Tables) {
    std::string app = root_ + "/Probe.app";
    WriteFile(app + "/Contents/Info.plist", InfoPlist("en"));
    // The emoji lies outside the BMP and takes two UTF-16 units, D83D and DC4B, so the table
    // reader has to join a surrogate pair.
    std::u16string text = u"/* UTF-16 */\n\"message\" = \"Gr\u00fc\u00dfe \U0001F44B\";\n";
    // The byte order mark for little-endian. The loop below writes the low byte first to match,
    // whatever the byte order of the machine: D83D becomes 3D D8.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteFile(app + "/Contents/Resources/en.lproj/Localizable.strings", bytes);
    CFBundleRef bundle = CreateBundle(app);
    ASSERT_NE(bundle, nullptr);
    // The literal is split before the "e" because a hex escape takes every hex digit that follows;
    // joined, it would read as \x9Fe.
    EXPECT_EQ(Localized(bundle, "message"), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x91\x8B");
    CFRelease(bundle);
}

// Runs program and returns its standard output.
std::string Output(const std::string &program) {
    // The quotes keep the shell from splitting a path at its spaces. The path itself must not
    // contain a single quote.
    std::string command = "'" + program + "'";
    // The child inherits this process's environment, so the language variables cleared in SetUp
    // are unset for the probe too.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    std::string out;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pclose(pipe);
    // A failed run is marked in the text, so it cannot match an expected output even if the lines
    // printed were right. The number is the raw wait status: a program the shell cannot find exits
    // with 127 and shows as <exit 32512>.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "<exit " + std::to_string(status) + ">";
    return out;
}

// The probe program copied into a bundle and started through a symbolic
// link from elsewhere finds the bundle from its real path.
TEST_F(BundleTest, MainBundleOfARealProgram) {
    std::string app = root_ + "/Folder \xC3\xA9/Probe.app";
    fs::create_directories(app + "/Contents/MacOS");
    WriteFile(app + "/Contents/Info.plist", InfoPlist("en"));
    WriteFile(app + "/Contents/Resources/en.lproj/Localizable.strings", Pair("message", "from the bundle"));
    // A real copy, since a link would lead on to the folder the probe was built in. The copy keeps
    // the permission bits, so it can be run, but the target folder must already exist.
    fs::copy_file(BUNDLE_PROBE, app + "/Contents/MacOS/Probe");
    fs::create_directories(root_ + "/bin");
    fs::create_symlink(app + "/Contents/MacOS/Probe", root_ + "/bin/probe");
    fs::create_directory_symlink(root_ + "/Folder \xC3\xA9", root_ + "/linked folder");

    // The probe's three lines: bundle folder, resources folder, message. All three starts must
    // print the real path, never the one through a link.
    std::string expected = app + "\n" + app + "/Contents/Resources\nfrom the bundle\n";
    EXPECT_EQ(Output(app + "/Contents/MacOS/Probe"), expected);
    EXPECT_EQ(Output(root_ + "/bin/probe"), expected);
    EXPECT_EQ(Output(root_ + "/linked folder/Probe.app/Contents/MacOS/Probe"), expected);

    // Outside a bundle, the program's folder is its bundle.
    fs::create_directories(root_ + "/plain");
    fs::copy_file(BUNDLE_PROBE, root_ + "/plain/probe");
    // There is no table here, so the probe's default key "message" is printed as the text. The
    // resources folder is the program's folder itself.
    EXPECT_EQ(Output(root_ + "/plain/probe"), root_ + "/plain\n" + root_ + "/plain\nmessage\n");
}

// A bundle whose executable is a link to another bundle's program is the
// main bundle when started through that link; the first bundle met on the
// way from the start path through its links wins.
TEST_F(BundleTest, MainBundleIsTheFirstMetThroughLinks) {
    std::string installed = root_ + "/lib/Probe.app";
    fs::create_directories(installed + "/Contents/MacOS");
    WriteFile(installed + "/Contents/Info.plist", InfoPlist("en"));
    WriteFile(installed + "/Contents/Resources/en.lproj/Localizable.strings", Pair("message", "installed"));
    fs::copy_file(BUNDLE_PROBE, installed + "/Contents/MacOS/Probe");
    std::string made = root_ + "/made/Notice.app";
    fs::create_directories(made + "/Contents/MacOS");
    WriteFile(made + "/Contents/Info.plist", InfoPlist("en"));
    WriteFile(made + "/Contents/Resources/en.lproj/Localizable.strings", Pair("message", "made"));
    // Followed to its end, this link leads into the installed bundle. Showing "made" therefore
    // proves that the search stops at the first bundle and does not resolve everything first.
    fs::create_symlink(installed + "/Contents/MacOS/Probe", made + "/Contents/MacOS/Notice");
    // A folder that looks like a bundle but has no Info.plist is passed by.
    fs::create_directories(root_ + "/fake.app/Contents/MacOS");
    // A relative target counts from the folder that holds the link: three steps up from
    // fake.app/Contents/MacOS is the test's root, and lib lies there.
    fs::create_symlink("../../../lib/Probe.app/Contents/MacOS/Probe", root_ + "/fake.app/Contents/MacOS/Fake");
    fs::create_directories(root_ + "/bin");
    fs::create_symlink("../lib/Probe.app/Contents/MacOS/Probe", root_ + "/bin/probe");
    fs::create_symlink("probe", root_ + "/bin/second");
    fs::create_symlink(made + "/Contents/MacOS/Notice", root_ + "/bin/notice");
    // Two links before a bundle is met: chain leads to notice, and notice to the program inside
    // Notice.app. The search must look at each step, not just at the start and the end.
    fs::create_symlink("notice", root_ + "/bin/chain");
    fs::create_directory_symlink(root_ + "/made", root_ + "/made-link");
    fs::create_symlink(root_ + "/elsewhere/loop", root_ + "/elsewhere-loop");
    fs::create_directories(root_ + "/elsewhere");
    fs::create_symlink(root_ + "/elsewhere-loop", root_ + "/elsewhere/loop");

    auto shows = [](const std::string &bundle, const char *message) {
        return bundle + "\n" + bundle + "/Contents/Resources\n" + message + "\n";
    };
    // The message tells the two bundles apart, as both run the same probe. The fake.app case
    // starts inside something shaped like a bundle and still has to go on to the installed one.
    const struct {
        std::string started;
        std::string expected;
    } cases[] = {
        {made + "/Contents/MacOS/Notice", shows(made, "made")},
        {root_ + "/bin/notice", shows(made, "made")},
        {root_ + "/bin/chain", shows(made, "made")},
        {root_ + "/made-link/Notice.app/Contents/MacOS/Notice", shows(made, "made")},
        {root_ + "/bin/probe", shows(installed, "installed")},
        {root_ + "/bin/second", shows(installed, "installed")},
        {root_ + "/fake.app/Contents/MacOS/Fake", shows(installed, "installed")},
    };
    for (const auto &c : cases) EXPECT_EQ(Output(c.started), c.expected) << c.started;

    // Started by a relative path, from the made bundle's folder.
    std::string command = "cd '" + made + "/Contents' && ./MacOS/Notice";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[4096] = {};
    // fread waits until the buffer is full or the output ends, so one call gets the whole of this
    // short text.
    size_t n = fread(out, 1, sizeof out - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(out, n), shows(made, "made"));
}

// A language the bundle lacks shows the development region's text, and a
// key missing from the chosen language too.
TEST_F(BundleTest, LanguageNotGivenShowsTheDevelopmentRegionsText) {
    std::string app = root_ + "/Notice.app";
    std::string resources = app + "/Contents/Resources";
    WriteFile(app + "/Contents/Info.plist", InfoPlist("de"));
    WriteFile(resources + "/de.lproj/Localizable.strings", Pair("message", "Hallo") + Pair("explanation", "Text"));
    WriteFile(resources + "/fr.lproj/Localizable.strings", Pair("message", "Salut"));
    CFBundleRef bundle = CreateBundle(app);
    ASSERT_NE(bundle, nullptr);
    // German is the development region here, so a user of English gets "Hallo" and not the key.
    // French has "message" but no "explanation": the first stays French, and only the missing text
    // is taken from German.
    const struct {
        const char *language, *key, *expected;
    } cases[] = {
        {"en", "message", "Hallo"}, {"ja:en", "explanation", "Text"},
        {"fr", "message", "Salut"}, {"fr", "explanation", "Text"},
    };
    for (const auto &c : cases) {
        // LANG is set beside LANGUAGE to check that a plain C locale does not switch the language
        // list off.
        SetLanguages({{"LANGUAGE", c.language}, {"LANG", "C.UTF-8"}});
        EXPECT_EQ(Localized(bundle, c.key), c.expected) << c.language << " " << c.key;
    }
    CFRelease(bundle);
}

}  // namespace
