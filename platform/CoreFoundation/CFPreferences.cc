// The preferences service: a process's view of a domain is the file as it is
// now plus the values this process set and has not yet written. A parse is
// reused only while the file is the same version, so walking a list entry by
// entry parses it once.
#include "CFContainers.h"
#include "CFStringInternal.h"
#include "FilePath.h"
#include "PreferencesFile.h"
#include "PreferencesLocation.h"
#include "PreferencesLock.h"
#include "PreferencesWalk.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A value set and not yet written, with the file's value of its key that
// it was built on (NULL: none stored).
struct Pending {
    CFStringRef key;
    CFTypeRef value;  // NULL removes the key
    CFTypeRef base;
};

struct Domain {
    bool loaded = false;
    prefs::FileContents file;
    // In the order set.
    std::vector<Pending> pending;
    // Keys whose pending value was dropped because another process changed
    // the key since it was read; the next synchronize reports it.
    std::vector<CFStringRef> superseded;
    // A value set while the file could not be read may have been built on
    // the "nothing stored" that the failed read gave (a list started afresh);
    // writing it once the file reads again would drop what the file holds.
    bool pendingOnUnreadable = false;
    // The domain's lock while this process holds it: a caller's read-change-
    // write and the synchronize inside it share one flock (a second one on
    // another descriptor of the same file would wait for the first).
    int lockFd = -1;
    int lockDepth = 0;
    // Why the last lock or synchronize failed; empty after one succeeded.
    std::string problem;
    // The domain's folder as a walk opened it (PreferencesWalk.h), and what
    // its path led to then: everything is done through the descriptor, so
    // the path is walked again only when it may now lead elsewhere.
    int folderFd = -1;
    struct stat folder {};
    // What the folders and the file must pass to be read at all.
    prefs::TrustRule rule = prefs::TrustRule::kNone;
};

std::mutex gMutex;
std::atomic<int> gLockTimeoutMs{prefs::kDefaultLockTimeoutMs};
// Never destroyed: the service's values stay reachable until the process
// ends, instead of being dropped unreleased by a destructor at exit.
std::unordered_map<std::string, Domain> &gDomains = *new std::unordered_map<std::string, Domain>();
std::atomic<long> gParseCount{0};
std::atomic<bool> gDryRun{false};

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

void CloseFolder(Domain &d) {
    if (d.folderFd >= 0) Ops().close(d.folderFd);
    d.folderFd = -1;
}

// The domain's folder in d.folderFd. Walking a list asks for it once per
// entry and property: a stat of the path that still finds the folder kept
// (and as it was) is enough. False with *failure set when it cannot be
// reached: missing (no problem, create false), refused, or a call failed.
bool OpenFolder(Domain &d, const prefs::Location &where, bool create, prefs::Walked *failure) {
    // The lock held is the lock of this folder: until it is dropped, every
    // read and write stays in it, wherever its path leads meanwhile.
    if (d.folderFd >= 0 && d.lockFd >= 0) return true;
    if (d.folderFd >= 0) {
        struct stat now;
        if (Ops().fstatat(AT_FDCWD, where.folder.c_str(), &now, 0) == 0 && now.st_dev == d.folder.st_dev &&
            now.st_ino == d.folder.st_ino && now.st_uid == d.folder.st_uid && now.st_mode == d.folder.st_mode)
            return true;
        CloseFolder(d);
    }
    prefs::Walked walked = prefs::WalkToFolder(where.folder, create, where.anyUser ? 0755 : 0700, d.rule);
    if (walked.fd >= 0 && Ops().fstat(walked.fd, &d.folder) != 0) {
        walked.error = errno;
        walked.problem = std::strerror(errno);
        Ops().close(walked.fd);
        walked.fd = -1;
    }
    if (walked.fd < 0) {
        *failure = walked;
        return false;
    }
    d.folderFd = walked.fd;
    return true;
}

void DropFile(Domain &d) {
    if (d.file.root != nullptr) CFRelease(d.file.root);
    d.file = prefs::FileContents{};
    d.loaded = false;
}

void ReleasePending(const Pending &p) {
    CFRelease(p.key);
    if (p.value != nullptr) CFRelease(p.value);
    if (p.base != nullptr) CFRelease(p.base);
}

void DropPending(Domain &d) {
    for (const Pending &p : d.pending) ReleasePending(p);
    d.pending.clear();
    d.pendingOnUnreadable = false;
}

void DropSuperseded(Domain &d) {
    for (CFStringRef key : d.superseded) CFRelease(key);
    d.superseded.clear();
}

// The parsed file's value of key (not retained), or NULL.
CFTypeRef FileValue(const Domain &d, CFStringRef key) {
    if (d.file.state != prefs::FileState::kParsed) return nullptr;
    return CFDictionaryGetValue(d.file.root, key);
}

bool SameValue(CFTypeRef a, CFTypeRef b) { return a == b || (a != nullptr && b != nullptr && CFEqual(a, b)); }

// Brings the cached parse up to date with the file.
void Refresh(Domain &d, const prefs::Location &where) {
    // Walking a list asks once per entry and property: one look at the path
    // that finds the very file parsed (or still nothing) is enough. Anything
    // else is looked at again through the walked folder.
    if (d.loaded && d.folderFd >= 0 && d.file.state != prefs::FileState::kUnreadable) {
        struct stat st;
        bool exists = Ops().fstatat(AT_FDCWD, where.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno == ENOENT && d.file.state == prefs::FileState::kAbsent) return;
        if (exists && d.file.state == prefs::FileState::kParsed &&
            d.file.identity.SameVersion(prefs::FileIdentity::Of(st)))
            return;
    }
    prefs::Walked failure;
    if (!OpenFolder(d, where, false, &failure)) {
        if (failure.problem.empty() && d.loaded && d.file.state == prefs::FileState::kAbsent) return;
        DropFile(d);
        d.loaded = true;
        if (failure.problem.empty()) return;  // no folder, no file
        d.file.state = prefs::FileState::kUnreadable;
        d.file.failure = failure.refused ? prefs::ReadFailure::kRefused : prefs::ReadFailure::kSystemError;
        d.file.error = failure.error;
        d.file.refusal = failure.problem;
        return;
    }
    prefs::FileIdentity now;
    int error = 0;
    bool exists = prefs::StatAt(d.folderFd, where.name, now, &error);
    if (d.loaded) {
        if (!exists && error == ENOENT && d.file.state == prefs::FileState::kAbsent) return;
        if (exists && d.file.state != prefs::FileState::kAbsent && d.file.identity.SameVersion(now)) return;
    }
    DropFile(d);
    if (!exists && error == ENOENT) {
        d.loaded = true;
        return;
    }
    gParseCount.fetch_add(1, std::memory_order_relaxed);
    d.file = prefs::ReadDomainFile(d.folderFd, where.name, where.path, d.rule);
    d.loaded = true;
}

// Under the lock: drops each pending value whose key another process has
// changed since this one read it. Such a value is left over from a failed
// synchronize, and writing it would undo the other process's change. A file
// that cannot be read says nothing here; pendingOnUnreadable keeps such
// values from being written.
void DropOutdatedPending(Domain &d, const prefs::Location &where) {
    if (d.pending.empty()) return;
    Refresh(d, where);
    if (d.file.state == prefs::FileState::kUnreadable) return;
    std::vector<Pending> kept;
    for (const Pending &p : d.pending) {
        if (SameValue(FileValue(d, p.key), p.base)) {
            kept.push_back(p);
            continue;
        }
        d.superseded.push_back(static_cast<CFStringRef>(CFRetain(p.key)));
        ReleasePending(p);
    }
    d.pending = std::move(kept);
}

// Takes the domain's flock (not re-entrant: callers check lockDepth).
// What was parsed before it is dropped, so the change is built on the file
// as it is now: a file replaced since can reuse a freed inode and match the
// cached size and times, which would pass for the same version.
bool TakeLock(Domain &d, const prefs::Location &where) {
    prefs::Walked failure;
    if (!OpenFolder(d, where, true, &failure)) {
        d.problem = failure.problem;
        return false;
    }
    d.lockFd = prefs::Lock(d.folderFd, where.name, gLockTimeoutMs.load(), &d.problem);
    if (d.lockFd < 0) return false;
    DropFile(d);
    DropOutdatedPending(d, where);
    return true;
}

void ReleaseLock(Domain &d) {
    prefs::Unlock(d.lockFd);
    d.lockFd = -1;
}

// For a dry run: why the file could not be written where it is kept, as
// the write's own error text, or "" when it could. The write renames a new
// file into the folder, and a missing folder is made inside the nearest
// one that exists, so that is the folder that counts.
std::string DryRunWriteProblem(const prefs::Location &where) {
    std::string folder = where.folder;
    while (true) {
        struct stat st;
        if (Ops().fstatat(AT_FDCWD, folder.c_str(), &st, 0) == 0) {
            if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
            if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
            return "";
        }
        if (errno != ENOENT) return std::strerror(errno);
        if (folder == "/" || folder.empty()) return "";
        folder = ParentFolder(folder);
    }
}

// Synchronize in a dry run: every check of a real one but the lock, which
// would make the folder and the lock's file; the values stay pending, so
// this process reads what the file would hold.
bool DryRunSynchronize(Domain &d, const prefs::Location &where) {
    if (d.pendingOnUnreadable) return false;
    Refresh(d, where);
    if (d.file.state == prefs::FileState::kUnreadable) return false;
    CFMutableDictionaryRef merged =
        d.file.root != nullptr
            ? CFDictionaryCreateMutableCopy(nullptr, 0, d.file.root)
            : CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (const Pending &p : d.pending) {
        if (p.value != nullptr) CFDictionarySetValue(merged, p.key, p.value);
        else CFDictionaryRemoveValue(merged, p.key);
    }
    std::string bytes;
    bool ok = plistcodec::Serialize(merged, d.file.format, bytes);
    CFRelease(merged);
    if (!ok) return false;
    d.problem = DryRunWriteProblem(where);
    return d.problem.empty();
}

// An immutable equivalent of value (retained): mutable containers and
// strings are copied, so a caller changing its object after setting it
// cannot change what the service holds.
CFTypeRef CreateFrozen(CFTypeRef value, unsigned depth);

// The frozen form of each of items (n of them) into *frozen, or nothing
// when none changes and the container is not mutable: a list of a thousand
// immutable entries is then kept as it is, without a copy of each.
bool FreezeItems(const void *const *items, size_t n, bool mutableObject, unsigned depth,
                 std::vector<const void *> *frozen) {
    for (size_t i = 0; i < n; i++) {
        CFTypeRef item = CreateFrozen(items[i], depth + 1);
        if (item == items[i] && frozen->empty() && !mutableObject) {
            CFRelease(item);
            continue;
        }
        if (frozen->empty()) {
            frozen->reserve(n);
            for (size_t j = 0; j < i; j++) frozen->push_back(CFRetain(items[j]));
        }
        frozen->push_back(item);
    }
    return !frozen->empty() || (mutableObject && n == 0);
}

CFTypeRef CreateFrozen(CFTypeRef value, unsigned depth) {
    CFTypeID type = CFGetTypeID(value);
    if (depth > 512) return CFRetain(value);  // the write will refuse it
    if (type == kCFStringTypeID) return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    if (type == kCFArrayTypeID) {
        auto *a = static_cast<const __CFArray *>(value);
        std::vector<const void *> items;
        if (!FreezeItems(a->values.data(), a->values.size(), a->mutableObject, depth, &items)) return CFRetain(value);
        CFTypeRef result = CFArrayCreate(nullptr, items.data(), static_cast<CFIndex>(items.size()),
                                         &kCFTypeArrayCallBacks);
        for (const void *item : items) CFRelease(item);
        return result;
    }
    if (type == kCFDictionaryTypeID) {
        auto *d = static_cast<const __CFDictionary *>(value);
        // As FreezeItems: nothing is copied until something changes.
        std::vector<const void *> keys, values;
        for (size_t i = 0; i < d->pairs.size(); i++) {
            auto &[key, item] = d->pairs[i];
            CFTypeRef frozenKey = CreateFrozen(key, depth + 1);
            CFTypeRef frozen = CreateFrozen(item, depth + 1);
            if (frozenKey == key && frozen == item && keys.empty() && !d->mutableObject) {
                CFRelease(frozenKey);
                CFRelease(frozen);
                continue;
            }
            if (keys.empty()) {
                keys.reserve(d->pairs.size());
                values.reserve(d->pairs.size());
                for (size_t j = 0; j < i; j++) {
                    keys.push_back(CFRetain(d->pairs[j].first));
                    values.push_back(CFRetain(d->pairs[j].second));
                }
            }
            keys.push_back(frozenKey);
            values.push_back(frozen);
        }
        if (keys.empty() && !d->mutableObject) return CFRetain(value);
        CFTypeRef result = CFDictionaryCreate(nullptr, keys.data(), values.data(), static_cast<CFIndex>(keys.size()),
                                              &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (size_t i = 0; i < keys.size(); i++) {
            CFRelease(keys[i]);
            CFRelease(values[i]);
        }
        return result;
    }
    return CFRetain(value);
}

}  // namespace

extern "C" {

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName) {
    const prefs::Location *where = key != nullptr ? prefs::Locate(applicationID, userName, hostName) : nullptr;
    if (where == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    for (const Pending &p : d.pending)
        if (CFEqual(p.key, key)) return p.value != nullptr ? CFRetain(p.value) : nullptr;
    Refresh(d, *where);
    if (d.file.state != prefs::FileState::kParsed) return nullptr;
    const void *value = CFDictionaryGetValue(d.file.root, key);
    return value != nullptr ? CFRetain(value) : nullptr;
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName) {
    if (key == nullptr || CFGetTypeID(key) != kCFStringTypeID) return;
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return;
    CFTypeRef frozen = value != nullptr ? CreateFrozen(value, 0) : nullptr;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    // A new value for the key replaces one dropped as outdated.
    for (auto it = d.superseded.begin(); it != d.superseded.end(); ++it) {
        if (CFEqual(*it, key)) {
            CFRelease(*it);
            d.superseded.erase(it);
            break;
        }
    }
    // A value replacing a pending one was built on that one, so it keeps
    // that one's base: the file's value when the key was first read.
    for (Pending &p : d.pending) {
        if (CFEqual(p.key, key)) {
            if (p.value != nullptr) CFRelease(p.value);
            p.value = frozen;
            return;
        }
    }
    // The base is the file as this process last read it, which is what the
    // caller's value was built on; only a key set unread takes the file as
    // it is now.
    if (d.loaded && d.file.state == prefs::FileState::kUnreadable) d.pendingOnUnreadable = true;
    if (!d.loaded) Refresh(d, *where);
    CFTypeRef base = FileValue(d, key);
    d.pending.push_back({CFStringCreateCopy(nullptr, key), frozen, base != nullptr ? CFRetain(base) : nullptr});
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return false;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    d.problem.clear();
    if (d.pending.empty() && d.superseded.empty()) return true;
    if (gDryRun.load()) return DryRunSynchronize(d, *where);
    if (d.pendingOnUnreadable) return false;

    const mode_t fileMode = where->anyUser ? 0644 : 0600;
    const bool ownLock = d.lockDepth == 0;
    if (ownLock && !TakeLock(d, *where)) return false;
    if (!d.superseded.empty()) {
        // Said once; values set for other keys stay pending.
        d.problem = "another process changed it after this one read it";
        DropSuperseded(d);
        if (ownLock) ReleaseLock(d);
        return false;
    }

    // Under the lock, the file as another process may just have left it:
    // only this process's keys are applied on top, so theirs survive.
    Refresh(d, *where);
    bool ok = false;
    if (d.file.state != prefs::FileState::kUnreadable) {
        CFMutableDictionaryRef merged =
            d.file.root != nullptr
                ? CFDictionaryCreateMutableCopy(nullptr, 0, d.file.root)
                : CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
        for (const Pending &p : d.pending) {
            if (p.value != nullptr) CFDictionarySetValue(merged, p.key, p.value);
            else CFDictionaryRemoveValue(merged, p.key);
        }
        std::string bytes;
        bool existed = d.file.state == prefs::FileState::kParsed;
        // An existing file keeps its mode, owner and format; never setuid,
        // setgid or sticky bits, which a list has no use for.
        mode_t mode = existed ? (d.file.identity.mode & 0777) : fileMode;
        const prefs::Owner *keep = existed ? &d.file.identity.owner : nullptr;
        ok = plistcodec::Serialize(merged, d.file.format, bytes);
        if (ok && !prefs::ReplaceFile(d.folderFd, where->name, bytes, mode, keep)) {
            d.problem = std::strerror(errno);
            ok = false;
        }
        if (ok) {
            CFMarkImmutable(merged);
            plistcodec::Format format = d.file.format;
            DropFile(d);
            prefs::FileIdentity written;
            if (prefs::StatAt(d.folderFd, where->name, written, nullptr)) {
                // What was just written is the parse of the new file.
                d.file.state = prefs::FileState::kParsed;
                d.file.root = merged;
                d.file.format = format;
                d.file.identity = written;
                d.loaded = true;
                merged = nullptr;
            }
            DropPending(d);
        }
        if (merged != nullptr) CFRelease(merged);
    }
    if (ownLock) ReleaseLock(d);
    return ok;
}

Boolean _CFPreferencesLockDomain(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return false;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    if (d.lockDepth > 0) {
        d.lockDepth++;
        return true;
    }
    d.problem.clear();
    // A dry run writes nothing, not even the lock's file.
    if (!gDryRun.load() && !TakeLock(d, *where)) return false;
    d.lockDepth = 1;
    return true;
}

void _CFPreferencesUnlockDomain(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return;
    std::lock_guard<std::mutex> guard(gMutex);
    auto found = gDomains.find(where->path);
    if (found == gDomains.end() || found->second.lockDepth == 0) return;
    if (--found->second.lockDepth == 0) ReleaseLock(found->second);
}

CFStringRef _CFPreferencesCopyWriteProblem(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(gMutex);
    auto found = gDomains.find(where->path);
    if (found == gDomains.end() || found->second.problem.empty()) return nullptr;
    return CFStringCreateWithCString(nullptr, found->second.problem.c_str(), kCFStringEncodingUTF8);
}

void _CFPreferencesSetDryRun(Boolean dryRun) { gDryRun.store(dryRun != 0); }

void _CFPreferencesSetLockTimeout(int milliseconds) {
    gLockTimeoutMs.store(milliseconds >= 0 ? milliseconds : prefs::kDefaultLockTimeoutMs);
}

CFStringRef _CFPreferencesCopyReadProblem(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    Refresh(d, *where);
    std::string reason = prefs::DescribeReadFailure(d.file);
    if (reason.empty()) return nullptr;
    CFStringRef text = CFStringCreateWithCString(nullptr, reason.c_str(), kCFStringEncodingUTF8);
    // A system message in a locale's own encoding may not be UTF-8.
    return text != nullptr ? text : CFStringCreateWithCString(nullptr, "it cannot be read", kCFStringEncodingUTF8);
}

void _CFPreferencesResetForTesting(void) {
    std::lock_guard<std::mutex> guard(gMutex);
    for (auto &[path, d] : gDomains) {
        DropFile(d);
        DropPending(d);
        DropSuperseded(d);
        if (d.lockFd >= 0) ReleaseLock(d);
        CloseFolder(d);
    }
    gDomains.clear();
}

void _CFPreferencesSetTrustRule(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName, int rule) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    auto wanted = static_cast<prefs::TrustRule>(rule);
    if (rule < 0 || rule > static_cast<int>(prefs::TrustRule::kAllUsersList) || wanted == d.rule) return;
    // What was walked and read under another rule passed other checks.
    d.rule = wanted;
    CloseFolder(d);
    DropFile(d);
}

CFStringRef _CFPreferencesCopyTrustProblem(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(gMutex);
    Domain &d = gDomains[where->path];
    if (d.rule == prefs::TrustRule::kNone) return nullptr;
    Refresh(d, *where);
    if (d.file.state != prefs::FileState::kUnreadable || d.file.failure != prefs::ReadFailure::kRefused) return nullptr;
    return CFStringCreateWithCString(nullptr, d.file.refusal.c_str(), kCFStringEncodingUTF8);
}

CFStringRef _CFPreferencesCopyPathTrustProblem(CFStringRef filePath, int rule) {
    if (filePath == nullptr || rule <= 0 || rule > static_cast<int>(prefs::TrustRule::kAllUsersList)) return nullptr;
    if (CFGetTypeID(filePath) != CFStringGetTypeID()) return nullptr;
    std::string path = CFStringText(filePath);
    std::string problem;
    if (path.empty() || path[0] != '/' || path.ends_with('/')) {
        problem = "its place " + path + " is not a full path";
    } else {
        prefs::Walked walked =
            prefs::WalkToFolder(ParentFolder(path), false, 0, static_cast<prefs::TrustRule>(rule));
        problem = walked.problem;
        if (walked.fd >= 0) {
            struct stat st;
            if (Ops().fstatat(walked.fd, LastPathComponent(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                problem = prefs::RuleProblem(path, st, static_cast<prefs::TrustRule>(rule));
            else if (errno != ENOENT)
                problem = "cannot check " + path + " (" + std::strerror(errno) + ")";
            Ops().close(walked.fd);
        }
    }
    return problem.empty() ? nullptr : CFStringCreateWithCString(nullptr, problem.c_str(), kCFStringEncodingUTF8);
}

int _CFPreferencesOpenTrustedFolder(CFStringRef folderPath, int rule, CFStringRef *outProblem) {
    if (outProblem == nullptr) return -1;
    *outProblem = nullptr;
    std::string problem;
    int fd = -1;
    if (folderPath == nullptr || CFGetTypeID(folderPath) != CFStringGetTypeID() || rule <= 0 ||
        rule > static_cast<int>(prefs::TrustRule::kAllUsersList)) {
        problem = "no folder or rule was given";
    } else {
        std::string path = CFStringText(folderPath);
        prefs::Walked walked = prefs::WalkToFolder(path, false, 0, static_cast<prefs::TrustRule>(rule));
        fd = walked.fd;
        problem = walked.problem;
        if (fd < 0 && problem.empty()) problem = path + " does not exist";
    }
    if (fd < 0) *outProblem = CFStringCreateWithCString(nullptr, problem.c_str(), kCFStringEncodingUTF8);
    return fd;
}

CFStringRef _CFPreferencesCopyDomainFilePath(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr) return nullptr;
    return CFStringCreateWithCString(nullptr, where->path.c_str(), kCFStringEncodingUTF8);
}

CFStringRef _CFPreferencesCopyPassedOverFolders(CFStringRef applicationID, CFStringRef userName,
                                                CFStringRef hostName) {
    const prefs::Location *where = prefs::Locate(applicationID, userName, hostName);
    if (where == nullptr || where->passedOver.empty()) return nullptr;
    return CFStringCreateWithCString(nullptr, where->passedOver.c_str(), kCFStringEncodingUTF8);
}

CFIndex _CFPreferencesGetParseCount(void) { return gParseCount.load(std::memory_order_relaxed); }

}  // extern "C"
