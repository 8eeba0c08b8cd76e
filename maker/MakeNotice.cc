/*
 * Builds a notice bundle in a temporary folder and moves it to its final name only once it is
 * complete. MakeNotice settles the name, identifier and program first, so a refusal there leaves
 * the disk untouched. WriteBundle then fills the folder through the small writers, and
 * NoticeProblems reads the result back. Helpers that can fail return false with *error set, so
 * they can be chained with || and the first failure ends the chain. They do not clean up a
 * half-made bundle; MakeNotice removes the whole folder at its end.
 */
#include "MakeNotice.h"

#include "BundleExecutable.h"
#include "CheckNotice.h"
#include "ShownText.h"
#include "StringsText.h"

#include <gio/gio.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Serves both as CFBundleExecutable and as the link's name in Contents/MacOS; the two must agree.
constexpr char kExecutableName[] = "LoginNotice";
// Texts from files are read whole up to this size; a notice is short.
constexpr gsize kMaxTextFileBytes = 64 * 1024;

// Returns false whatever happens, so a caller can set *error and fail in one expression, even on
// the right of ||.
[[nodiscard]] bool Fail(const std::string &why, std::string *error) {
    *error = why;
    return false;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".". A trailing slash
// would count as an empty last component, so MakeNotice strips it first.
std::string ParentFolder(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string LastComponent(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The mode for a new file or folder: what the umask allows, but readable
// (and for folders searchable) by every user, whom the notice is for.
mode_t ModeFor(bool folder) {
    // umask() reports the mask only by replacing it, so the old one goes straight back. With a
    // mask of 077 a folder gets 0700 | 0555 = 0755 and a file 0600 | 0444 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return folder ? ((0755 & ~mask) | 0555) : ((0644 & ~mask) | 0444);
}

[[nodiscard]] bool WriteNewFile(const std::string &path, const std::string &bytes, std::string *error) {
    // O_EXCL makes an existing path an error, even a link, and 0600 keeps the file private until
    // all its bytes are written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Fail("cannot create " + ShownPath(path) + ": " + std::strerror(errno), error);
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked or be interrupted by a signal; done marks where the
    // next call goes on.
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // fchmod is not subject to the umask, so ModeFor's result is set exactly. fsync brings out
    // write errors that could otherwise appear after success was reported.
    ok = ok && ::fchmod(fd, ModeFor(false)) == 0 && ::fsync(fd) == 0;
    // Saved because close may overwrite errno; a failure of close itself counts only when nothing
    // failed before it.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) return Fail("cannot write " + ShownPath(path) + ": " + std::strerror(saved), error);
    return true;
}

[[nodiscard]] bool MakeFolder(const std::string &path, std::string *error) {
    // mkdir cuts its mode by the umask, so chmod sets the final one. A folder that already exists
    // is an error.
    if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), ModeFor(true)) != 0) {
        return Fail("cannot create the folder " + ShownPath(path) + ": " + std::strerror(errno), error);
    }
    return true;
}

[[nodiscard]] bool MakeLink(const std::string &target, const std::string &path, std::string *error) {
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        return Fail("cannot create the link " + ShownPath(path) + ": " + std::strerror(errno), error);
    }
    return true;
}

// A text as given, or read from the file it names: UTF-8 without NUL, one
// final line break dropped (files end with one).
[[nodiscard]] bool ResolveText(const std::string &given, bool fromFile, const std::string &language,
                               const char *what, std::string *text, std::string *error) {
    std::string where = std::string("the ") + what + " for '" + language + "'";
    if (fromFile) {
        gchar *contents = nullptr;
        gsize length = 0;
        GError *failure = nullptr;
        if (!g_file_get_contents(given.c_str(), &contents, &length, &failure)) {
            std::string why = failure->message;
            g_error_free(failure);
            return Fail("cannot read " + where + ": " + ShownText(why), error);
        }
        text->assign(contents, length);
        g_free(contents);
        // Measured before the line break is dropped: 65536 bytes pass, 65536 and a final newline
        // do not.
        if (length > kMaxTextFileBytes) {
            return Fail(where + " in " + ShownPath(given) + " is larger than 64 KiB", error);
        }
        // The longer ending is tried first, since "\r\n" also ends with "\n" and would leave its
        // "\r" behind. One break goes at most: "Hi\n\n" becomes "Hi\n".
        if (text->ends_with("\r\n")) text->resize(text->size() - 2);
        else if (text->ends_with("\n")) text->pop_back();
        where += " in " + ShownPath(given);
    } else {
        *text = given;
    }
    if (text->find('\0') != std::string::npos) return Fail(where + " holds a NUL byte", error);
    return true;
}

// A bundle identifier from a name: what GApplication takes as an id, since
// the notice's window is known by it.
std::string IdentifierFromName(const std::string &name) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. "2nd Notice" turns
    // into "2nd_Notice", then "_2nd_Notice", as no element may start with a digit; an empty name
    // gives "_".
    std::string element;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        element += plain ? c : '_';
    }
    if (element.empty() || (element[0] >= '0' && element[0] <= '9')) element = "_" + element;
    return "org.loginnotice.notice." + element;
}

std::string InfoPlistText(const std::string &name, const std::string &identifier, const std::string &region) {
    // The dictionary takes over each value put into it, so plist_free releases them all. An empty
    // result means that no XML was made, which WriteBundle treats as a failure.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleDevelopmentRegion", plist_new_string(region.c_str()));
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string(kExecutableName));
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    plist_dict_set_item(dict, "CFBundleInfoDictionaryVersion", plist_new_string("6.0"));
    plist_dict_set_item(dict, "CFBundleName", plist_new_string(name.c_str()));
    plist_dict_set_item(dict, "CFBundlePackageType", plist_new_string("APPL"));
    plist_dict_set_item(dict, "LoginNoticeOneTime", plist_new_bool(1));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    std::string text = xml != nullptr ? std::string(xml, length) : "";
    if (xml != nullptr) plist_to_xml_free(xml);
    plist_free(dict);
    return text;
}

// The bundle's files into the empty folder root.
[[nodiscard]] bool WriteBundle(const std::string &root, const MakerArguments &arguments, const std::string &name,
                               const std::string &identifier, const std::string &program, std::string *error) {
    std::string contents = root + "/Contents", resources = contents + "/Resources";
    // Two levels up from the program: /x/Contents/MacOS/prog leads to /x/Contents/Resources.
    std::string installedResources = ParentFolder(ParentFolder(program)) + "/Resources";
    std::string info = InfoPlistText(name, identifier, arguments.languages[0].language);
    if (info.empty()) return Fail("cannot write the Info.plist", error);
    // Each folder comes before what goes into it, as mkdir makes one level at a time.
    if (!MakeFolder(contents, error) || !MakeFolder(contents + "/MacOS", error) || !MakeFolder(resources, error) ||
        !WriteNewFile(contents + "/Info.plist", info, error) ||
        !MakeLink(program, contents + "/MacOS/" + kExecutableName, error) ||
        !MakeLink(installedResources + "/Regmain.ui", resources + "/Regmain.ui", error)) {
        return false;
    }
    for (const NoticeTexts &texts : arguments.languages) {
        std::string message, explanation;
        if (!ResolveText(texts.message, texts.messageFromFile, texts.language, "message", &message, error) ||
            !ResolveText(texts.explanation, texts.explanationFromFile, texts.language, "explanation", &explanation,
                         error)) {
            return false;
        }
        // Tested on the resolved text, so a message file holding just a line break is refused too.
        if (message.empty()) return Fail("the message for '" + texts.language + "' is empty", error);
        std::string folder = resources + "/" + texts.language + ".lproj";
        if (!MakeFolder(folder, error) ||
            !WriteNewFile(folder + "/Localizable.strings",
                          StringsTableText({{"message", message}, {"explanation", explanation}}), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string InstalledNoticeProgram() {
    const char *override = std::getenv("LOGINNOTICE_PROGRAM");
    return override != nullptr && *override != '\0' ? override : LOGINNOTICE_INSTALLED_PROGRAM;
}

bool MakeNotice(const MakerArguments &arguments, std::vector<std::string> *problems, std::string *error) {
    problems->clear();
    std::string dest = arguments.bundle;
    while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
    std::string base = LastComponent(dest);
    // ".app" alone is refused because it would leave nothing for the default name.
    if (!base.ends_with(".app") || base.size() <= 4) {
        return Fail("the bundle's name must end in .app: " + ShownPath(dest), error);
    }
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing. This test only spares
    // the work; the rename below decides, since the path may appear in between.
    if (::lstat(dest.c_str(), &st) == 0) return Fail(ShownPath(dest) + " already exists; it is never replaced", error);
    std::string name = arguments.name.empty() ? base.substr(0, base.size() - 4) : arguments.name;
    std::string identifier = arguments.identifier.empty() ? IdentifierFromName(name) : arguments.identifier;
    if (!g_application_id_is_valid(identifier.c_str())) {
        return Fail("'" + ShownText(identifier) +
                        "' is not a bundle identifier: dot-separated names of letters, digits, '_' and '-', "
                        "at least two, none starting with a digit",
                    error);
    }
    std::string program = InstalledNoticeProgram();
    std::string why;
    if (!CheckExecutable(program, &why)) {
        return Fail("the installed notice program " + ShownPath(program) + " cannot be used: " + why, error);
    }
    // A link with a relative target is resolved from the link's own folder, so a relative program
    // path would lead nowhere useful from inside the bundle.
    if (program[0] != '/') return Fail("the notice program must be given by a full path", error);

    // Staying in the same parent folder lets the rename be a single step within one file system.
    // For "dir/My.app" the pattern is "dir/.My.app.XXXXXX", and mkdtemp writes the chosen name
    // over the X's in place.
    std::string pattern = ParentFolder(dest) + "/." + base + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Fail("cannot create a folder beside " + ShownPath(dest) + ": " + std::strerror(errno), error);
    }
    std::string temporary = pattern;
    // mkdtemp gives the folder mode 0700, which the rename would keep, shutting out other users.
    bool made = ::chmod(temporary.c_str(), ModeFor(true)) == 0 ||
                Fail("cannot set the mode of " + ShownPath(temporary) + ": " + std::strerror(errno), error);
    made = made && WriteBundle(temporary, arguments, name, identifier, program, error);
    if (made) {
        // Checked as it will be read, before anyone can see it.
        for (std::string problem : NoticeProblems(temporary)) {
            // The temporary folder is gone once the user reads this, so its prefix is swapped for
            // the destination.
            if (problem.starts_with(temporary)) problem = dest + problem.substr(temporary.size());
            problems->push_back(problem);
        }
        made = problems->empty() || Fail("the made bundle does not pass the check; nothing was written", error);
    }
    // RENAME_NOREPLACE refuses an existing dest in the same step as the move; a plain rename would
    // replace an empty folder there.
    if (made && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) {
        made = Fail(errno == EEXIST ? ShownPath(dest) + " already exists; it is never replaced"
                                    : "cannot move the bundle into place as " + ShownPath(dest) + ": " +
                                          std::strerror(errno),
                    error);
    }
    if (!made) {
        std::error_code ignored;
        // Links are deleted, not followed, so the installed program stays. A failure here is
        // ignored and *error keeps the first cause.
        std::filesystem::remove_all(temporary, ignored);
    }
    return made;
}
