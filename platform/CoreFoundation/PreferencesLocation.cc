#include "PreferencesLocation.h"

#include "CFStringInternal.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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

std::string SystemConfigDir() {
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs != nullptr) {
        std::string all(dirs);
        std::string first = all.substr(0, all.find(':'));
        if (IsAbsoluteDir(first.c_str())) return first;
    }
    return "/etc/xdg";
}

bool SafeName(const std::string &s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// The machine id, or the host name where there is none; read once.
const std::string &HostId() {
    static const std::string id = [] {
        std::string line;
        std::ifstream in("/etc/machine-id");
        std::getline(in, line);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (SafeName(line)) return line;
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0 && SafeName(host)) return std::string(host);
        return std::string("localhost");
    }();
    return id;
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
    out.folder = (anyUser ? SystemConfigDir() : UserConfigHome()) + "/preferences";
    if (anyHost) {
        out.path = out.folder + "/" + domain + ".plist";
    } else {
        out.folder += "/ByHost";
        out.path = out.folder + "/" + domain + "." + HostId() + ".plist";
    }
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
