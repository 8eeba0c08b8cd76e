#include "PreferencesLocation.h"

#include "CFStringInternal.h"
#include "PreferencesWalk.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

extern "C" {

// Distinct objects, never interned, so that no string made from the same
// text can pass for a scope.
const CFStringRef kCFPreferencesAnyApplication = [] { auto *s = new __CFString("kCFPreferencesAnyApplication"); CFMakeImmortal(s); return s; }();
const CFStringRef kCFPreferencesCurrentApplication = [] { auto *s = new __CFString("kCFPreferencesCurrentApplication"); CFMakeImmortal(s); return s; }();
const CFStringRef kCFPreferencesAnyHost = [] { auto *s = new __CFString("kCFPreferencesAnyHost"); CFMakeImmortal(s); return s; }();
const CFStringRef kCFPreferencesCurrentHost = [] { auto *s = new __CFString("kCFPreferencesCurrentHost"); CFMakeImmortal(s); return s; }();
const CFStringRef kCFPreferencesAnyUser = [] { auto *s = new __CFString("kCFPreferencesAnyUser"); CFMakeImmortal(s); return s; }();
const CFStringRef kCFPreferencesCurrentUser = [] { auto *s = new __CFString("kCFPreferencesCurrentUser"); CFMakeImmortal(s); return s; }();

}

namespace prefs {

namespace {

bool IsAbsoluteDir(const char *p) { return p != nullptr && p[0] == '/'; }

std::string UserConfigHome() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsoluteDir(xdg)) return xdg;  // the XDG rule: a relative value is ignored
    const char *home = std::getenv("HOME");
    if (!IsAbsoluteDir(home)) {
        struct passwd *pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    return std::string(IsAbsoluteDir(home) ? home : "/") + "/.config";
}

// The folder of every user's preferences: the first absolute entry of
// XDG_CONFIG_DIRS (the XDG rules skip empty and relative ones) that is
// root's and passes the all-users list's rule from "/" down, else /etc/xdg.
// Desktops put folders of the user's own first (Plasma's
// $HOME/.config/kdedefaults): a list there would be the user's to change,
// and refusing it would leave the users of that desktop without the list
// root keeps. *passedOver gets "ENTRY (why)" for each entry passed over.
std::string SystemConfigDir(std::string *passedOver) {
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string all = dirs != nullptr ? dirs : "";
    for (size_t start = 0; start < all.size();) {
        size_t colon = all.find(':', start);
        if (colon == std::string::npos) colon = all.size();
        std::string entry = all.substr(start, colon - start);
        start = colon + 1;
        if (!IsAbsoluteDir(entry.c_str())) continue;
        Walked walked = WalkToFolder(entry, false, 0, TrustRule::kAllUsersList);
        if (walked.fd >= 0) _CFPreferencesGetFileOps()->close(walked.fd);
        // A folder not made yet, in folders that pass, only root can make.
        // One that could not be checked (out of descriptors, say) is kept:
        // reading it says why, where moving on would read another list.
        if (!walked.failedRule) return entry;
        if (!passedOver->empty()) *passedOver += "; ";
        *passedOver += entry + " (" + walked.problem + ")";
    }
    return "/etc/xdg";
}

bool SafeName(const std::string &s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// The first line of /etc/machine-id; false when it cannot be read (an
// absent file reads as empty).
bool ReadMachineId(std::string &line) {
    const _CFPreferencesFileOps &ops = *_CFPreferencesGetFileOps();
    int fd = ops.open("/etc/machine-id", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return errno == ENOENT;
    char chunk[256];
    ssize_t n;
    while ((n = ops.read(fd, chunk, sizeof chunk)) > 0 && line.size() < 4096) line.append(chunk, static_cast<size_t>(n));
    ops.close(fd);
    if (n < 0) return false;
    line = line.substr(0, line.find('\n'));
    return true;
}

// The machine id, or the host name where there is none. Read once; a read
// that failed is not kept, so that one failure does not move the per-host
// files for the rest of the process.
const std::string &HostId() {
    static std::mutex mutex;
    static std::string kept;  // set once, never changed after
    thread_local std::string id;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!kept.empty()) return kept;
    }
    std::string line;
    bool read = ReadMachineId(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (SafeName(line)) {
        id = line;
    } else {
        char host[256] = {};
        id = gethostname(host, sizeof host - 1) == 0 && SafeName(host) ? host : "localhost";
    }
    std::lock_guard<std::mutex> guard(mutex);
    if (read && kept.empty()) kept = id;
    return kept.empty() ? id : kept;
}

std::string DomainName(CFStringRef applicationID) {
    if (applicationID == kCFPreferencesAnyApplication) return ".GlobalPreferences";
    if (applicationID == kCFPreferencesCurrentApplication) {
        const char *name = program_invocation_short_name;
        return name != nullptr ? name : "";
    }
    return CFStringText(applicationID);
}

}  // namespace

namespace {

// What a location was worked out from; the environment is part of it, as
// tests and programs may change it between calls.
struct LastLocation {
    bool valid = false;
    std::string domain, configHome, configDirs, home;
    bool anyUser = false, anyHost = false;
    Location location;
};

bool SameEnv(const std::string &kept, const char *name) {
    const char *now = std::getenv(name);
    return now != nullptr ? kept == now : kept.empty();
}

std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

const Location *Locate(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    if (applicationID == nullptr || userName == nullptr || hostName == nullptr) return nullptr;
    bool anyUser;
    if (userName == kCFPreferencesCurrentUser) anyUser = false;
    else if (userName == kCFPreferencesAnyUser) anyUser = true;
    else return nullptr;
    bool anyHost;
    if (hostName == kCFPreferencesAnyHost) anyHost = true;
    else if (hostName == kCFPreferencesCurrentHost) anyHost = false;
    else return nullptr;
    if (CFGetTypeID(applicationID) != CFStringGetTypeID()) return nullptr;

    // Walking a list asks for the same place once per entry and property;
    // working it out again each time would cost more than the lookup itself.
    thread_local LastLocation last;
    bool named = applicationID != kCFPreferencesAnyApplication && applicationID != kCFPreferencesCurrentApplication;
    if (last.valid && named && last.anyUser == anyUser && last.anyHost == anyHost &&
        last.domain == CFStringText(applicationID) && SameEnv(last.configHome, "XDG_CONFIG_HOME") &&
        SameEnv(last.configDirs, "XDG_CONFIG_DIRS") && SameEnv(last.home, "HOME"))
        return &last.location;

    std::string domain = DomainName(applicationID);
    if (!SafeName(domain)) return nullptr;
    Location &out = last.location;
    out.anyUser = anyUser;
    out.passedOver.clear();
    out.folder = (anyUser ? SystemConfigDir(&out.passedOver) : UserConfigHome()) + "/preferences";
    if (anyHost) {
        out.name = domain + ".plist";
    } else {
        out.folder += "/ByHost";
        out.name = domain + "." + HostId() + ".plist";
    }
    out.path = out.folder + "/" + out.name;
    last.valid = named;
    last.domain = domain;
    last.anyUser = anyUser;
    last.anyHost = anyHost;
    last.configHome = Env("XDG_CONFIG_HOME");
    last.configDirs = Env("XDG_CONFIG_DIRS");
    last.home = Env("HOME");
    return &out;
}

}  // namespace prefs
