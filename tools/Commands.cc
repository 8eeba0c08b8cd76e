#include "Commands.h"

#include "AppendEntries.h"
#include "DeliveryTime.h"
#include "EachUser.h"
#include "EachUserCommands.h"
#include "ListJson.h"
#include "ListReport.h"
#include "LoginItemsNames.h"
#include "LoginItemsReport.h"
#include "NormalPath.h"
#include "RemoveLoginItemsWithPath.h"
#include "RunLoginWindow.h"
#include "SetEntryKey.h"
#include "ShownText.h"
#include "StartWarning.h"
#include "StoredList.h"
#include "TrustedList.h"
#include "WriteProblem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

// The longest path, in bytes, that the store's reads with a buffer of
// kLoginItemBufferSize bytes return.
constexpr size_t kLongestPath = kLoginItemBufferSize - 2;

ExitStatus Fail(const std::string &message) {
    std::fprintf(stderr, "loginitems: %s\n", message.c_str());
    return kExitFailure;
}

std::string Entries(CFIndex count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Why the report cannot print the entry whole, or "" when it could.
std::string DescribeEntryFault(CFTypeRef entry) {
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) return "it is not a dictionary";
    CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(entry);
    CFTypeRef path = CFDictionaryGetValue(dictionary, kLoginItemPathKey);
    if (path == nullptr) return "it has no \"Path\"";
    if (CFGetTypeID(path) != CFStringGetTypeID()) return "its \"Path\" is not a string";
    std::string text;
    if (!CopyWholeText(static_cast<CFStringRef>(path), &text)) return "its path cannot be read as UTF-8";
    // The report reads the path as a C string, which would end at the NUL.
    if (text.find('\0') != std::string::npos) return "its path holds a NUL byte";
    if (text.size() > kLongestPath) {
        return "its path is longer than " + std::to_string(kLongestPath) + " bytes";
    }
    CFTypeRef hide = CFDictionaryGetValue(dictionary, kLoginItemHideKey);
    if (hide == nullptr) return "it has no \"Hide\" flag";
    if (hide != kCFBooleanTrue && hide != kCFBooleanFalse) return "its \"Hide\" is not true or false";
    return "";
}

// The line for a report that stopped part-way: a write error, or the first
// entry the report cannot print.
ExitStatus ReportFailure(const Scope &scope, CFIndex from) {
    if (std::ferror(stdout)) return Fail("cannot write to standard output");
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) return Fail(problem);
    for (CFIndex i = from; i < CountOf(list); i++) {
        std::string fault = DescribeEntryFault(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i));
        if (!fault.empty()) {
            return Fail("cannot print the entry at index " + std::to_string(i) + " whole: " + fault);
        }
    }
    return Fail("cannot print " + ListName(scope) + " whole; it changed while it was read");
}

ExitStatus SaveFailure(const Scope &scope, const std::string &what) {
    std::string message = "cannot " + what + ": saving " + ListName(scope) + " failed";
    // What the service met is the best answer; the look at the folder only
    // guesses.
    std::string reason;
    CFOwned problem(_CFPreferencesCopyWriteProblem(kLoginItemsDomain, scope.user, scope.host));
    // A reason that cannot be had leaves the guess below.
    if (problem && !StringToUtf8(static_cast<CFStringRef>(problem.get()), &reason)) reason.clear();
    const bool locked = reason.starts_with("it is locked");
    if (locked) return Fail(message + ": " + reason);
    if (reason.empty()) reason = DescribeWriteProblem(scope.file);
    if (reason.empty()) {
        // The file was read before the change; the service never replaces
        // one it cannot read, and says so should it have turned unreadable
        // since (another process, or damage on disk).
        std::string unreadable = DescribeReadProblem(scope);
        if (!unreadable.empty()) reason = "it cannot be read now: " + unreadable;
    }
    if (!reason.empty()) message += " (" + reason + ")";
    if (scope.allUsers && geteuid() != 0) message += "; changing it needs root, try sudo";
    return Fail(message);
}

// INDEX is digits only; one beyond any list stands for the ones too large
// for a CFIndex, so they are simply past the end.
CFIndex IndexValue(const std::string &digits) {
    CFIndex value = 0;
    for (char c : digits) {
        int digit = c - '0';
        if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// Finds the entry of the stored list that indexText (digits) names, in
// *list as read.
[[nodiscard]] bool FindEntry(const Scope &scope, const std::string &indexText, CFOwned *list, CFIndex *index,
                             std::string *error) {
    if (!CopyStoredList(scope, list, error)) return false;
    *index = IndexValue(indexText);
    CFIndex count = CountOf(*list);
    if (*index < count) return true;
    std::string size = count == 0 ? "is empty"
                                  : "has " + Entries(count) + " (index 0" +
                                        (count == 1 ? "" : " to " + std::to_string(count - 1)) + ")";
    *error = "no entry at index " + indexText + ": " + ListName(scope) + " " + size;
    return false;
}

// The number of entries whose "Path" is exactly path.
CFIndex CountWithPath(const CFOwned &list, const std::string &path) {
    CFOwned wanted(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    CFIndex matches = 0;
    for (CFIndex i = 0; wanted && i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) continue;
        CFTypeRef stored = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey);
        if (stored != nullptr && CFEqual(stored, wanted.get())) matches++;
    }
    return matches;
}

// Writes text whole to standard output; a failed write is found when it is
// flushed.
ExitStatus Print(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitSuccess;
}

ExitStatus List(const Scope &scope, bool json) {
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) return Fail(problem);
    if (json) return Print(LoginItemListToJson(static_cast<CFArrayRef>(list.get())));
    if (!PrintListWithMarks(scope, list)) return ReportFailure(scope, 0);
    return kExitSuccess;
}

ExitStatus Count(const Scope &scope, bool json) {
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) return Fail(problem);
    if (json) return Print(LoginItemCountToJson(CountOf(list)));
    if (LoginItemsPrintCount(scope.user) == 0 || std::putchar('\n') == EOF) {
        return Fail("cannot write to standard output");
    }
    return kExitSuccess;
}

ExitStatus Show(const Scope &scope, const std::string &indexText, bool json) {
    CFOwned list;
    CFIndex index;
    std::string problem;
    if (!FindEntry(scope, indexText, &list, &index, &problem)) return Fail(problem);
    if (json) return Print(LoginItemToJson(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), index), index));
    if (!PrintEntryWithMarks(scope, list, index)) return ReportFailure(scope, index);
    return kExitSuccess;
}

// A control character (C0, DEL, C1) in a stored path would reach every
// terminal and log that shows the list; no item is worth that. (text is
// valid UTF-8.)
bool HoldsControlCharacter(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {  // printable ASCII, most of any path
            i++;
            continue;
        }
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        if (length == 0) return false;  // not reached: the text was checked
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return true;
        i += length;
    }
    return false;
}

// The forms a typed PATH stands for: *typed as the absolute form the
// command has always used, *normal as the one form entries are stored in.
// Only additions refuse control characters: an entry holding one that some
// other tool wrote can still be removed by its path.
[[nodiscard]] bool MakePathForms(const std::string &given, const char *verb, bool adding, RealFolders *folders,
                                 std::string *typed, std::string *normal, PathForm *form, SeenFile *file,
                                 std::string *error) {
    if (!MakeAbsolutePath(given, typed, error) || !MakeNormalItemPath(given, folders, normal, form, file, error)) {
        return false;
    }
    // Most paths are typed in their normal form: one check serves both.
    bool same = *typed == *normal;
    if (!IsUtf8(*typed) || (!same && !IsUtf8(*normal))) {
        *error = std::string("cannot ") + verb + " " + ShownPath(given) + ": it is not valid UTF-8";
        return false;
    }
    if (adding && (HoldsControlCharacter(*typed) || (!same && HoldsControlCharacter(*normal)))) {
        *error = std::string("cannot ") + verb + " " + ShownPath(given) + ": it holds a control character";
        return false;
    }
    return true;
}

// A PATH as typed, and the forms the command compares and stores.
struct GivenPath {
    std::string given, typed, normal;
    PathForm form = PathForm::kLexical;
    SeenFile file;  // normal, as seen when it was made
};

// The text of the "Path" of each entry that has one, by the first index
// that holds it.
std::unordered_map<std::string, CFIndex> IndexOfPaths(const CFOwned &list) {
    std::unordered_map<std::string, CFIndex> indices;
    for (CFIndex i = 0; i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) continue;
        CFTypeRef path = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey);
        std::string text;
        if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID() ||
            !CopyWholeText(static_cast<CFStringRef>(path), &text)) {
            continue;
        }
        indices.emplace(std::move(text), i);
    }
    return indices;
}

// Every PATH is checked before the list is touched, and all new entries are
// saved in one write under the list's lock: one PATH that cannot be stored,
// or a save that fails, leaves the list as it was. A PATH listed already, in
// its normal form or as typed, or given twice, is listed once.
ExitStatus Add(const Scope &scope, const std::vector<std::string> &givens, bool hide, bool eachUser,
               const std::string &untilText) {
    std::vector<GivenPath> paths;
    paths.reserve(givens.size());
    std::string problem;
    std::optional<CFAbsoluteTime> until;
    if (!untilText.empty()) {
        CFAbsoluteTime at;
        if (!ParseLocalDate(untilText, &at, &problem)) return Fail("cannot add: " + problem);
        until = at;
    }
    RealFolders folders;
    for (const std::string &given : givens) {
        GivenPath path;
        path.given = given;
        if (!MakePathForms(given, "add", true, &folders, &path.typed, &path.normal, &path.form, &path.file,
                           &problem)) {
            return Fail(problem);
        }
        // Such an entry could be stored, but neither printed nor removed by
        // path afterwards: the reads that the report and remove-path use
        // hold only this much.
        if (path.normal.size() > kLongestPath) {
            return Fail("cannot add " + ShownPath(path.normal) + ": it is longer than " +
                        std::to_string(kLongestPath) + " bytes");
        }
        // A delivery for each user that cannot work would sit in every
        // user's own list for good, skipped at each login.
        if (eachUser && !CheckEachUserItem(path.given, path.normal, &problem)) return Fail(problem);
        paths.push_back(std::move(path));
    }
    std::string what = paths.size() == 1 ? "add " + ShownPath(paths[0].normal)
                                         : "add " + std::to_string(paths.size()) + " paths";
    CFOwned list;
    if (!CopyStoredList(scope, &list, &problem)) return Fail(problem);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return SaveFailure(scope, what);
    bool read = CopyStoredList(scope, &list, &problem);
    // Where each PATH is listed: the index of its entry, and the path that
    // entry holds ("" for a new one).
    std::vector<std::pair<CFIndex, std::string>> listedAt;
    std::vector<std::string> added;
    if (read) {
        std::unordered_map<std::string, CFIndex> listed = IndexOfPaths(list);
        listed.reserve(listed.size() + paths.size());
        listedAt.reserve(paths.size());
        added.reserve(paths.size());
        CFIndex next = CountOf(list);
        for (const GivenPath &path : paths) {
            auto found = listed.find(path.normal);
            if (found == listed.end() && path.typed != path.normal) found = listed.find(path.typed);
            if (found != listed.end()) {
                listedAt.emplace_back(found->second, found->first);
                continue;
            }
            listedAt.emplace_back(next, "");
            listed.emplace(path.normal, next++);
            added.push_back(path.normal);
        }
    }
    // An end date given again for a listed delivery moves its end.
    std::vector<bool> ended;
    bool endsMoved = false;
    if (read && until) {
        std::vector<std::string> listedPaths;
        for (const auto &[index, stored] : listedAt) listedPaths.push_back(stored);
        SetUntilOnListed(&list, listedPaths, *until, &ended);
        for (bool moved : ended) endsMoved = endsMoved || moved;
    }
    bool saved = read && ((added.empty() && !endsMoved) ||
                          AppendEntries(scope, list, added, hide, eachUser, &problem, until));
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!read) return Fail(problem);
    if (!saved) return problem.empty() ? SaveFailure(scope, what) : Fail("cannot " + what + ": " + problem);

    for (size_t i = 0; i < paths.size(); i++) {
        const GivenPath &path = paths[i];
        const auto &[index, stored] = listedAt[i];
        if (!stored.empty() && i < ended.size() && ended[i]) {
            std::fprintf(stderr, "loginitems: already listed at index %ld: %s; it is delivered until %s now\n",
                         static_cast<long>(index), ShownPath(stored).c_str(), LocalStamp(*until).c_str());
        } else if (!stored.empty()) {
            // Not an error: scripts and configuration tools run the same
            // add again and again.
            std::fprintf(stderr, "loginitems: already listed at index %ld: %s\n", static_cast<long>(index),
                         ShownPath(stored).c_str());
        } else if (eachUser) {
            // What each user is handed is the stored path, whatever was
            // typed: it is said in full.
            std::fprintf(stderr, "loginitems: added %s for each user%s%s\n", ShownPath(path.normal).c_str(),
                         until ? ", until " : "", until ? LocalStamp(*until).c_str() : "");
        } else if (path.normal != path.typed) {
            // Not an error: the entry is what the launcher starts and what
            // the item removes when it cleans up after itself; the user
            // should know it is not what was typed.
            std::fprintf(stderr, "loginitems: added %s (%s %s)\n", ShownPath(path.normal).c_str(),
                         DescribePathForm(path.form), ShownPath(path.given).c_str());
        }
        if (stored.empty()) WarnOfNoticeForEveryLogin(scope, path.normal, eachUser);
        if (until && *until <= AbsoluteTimeNow() && (stored.empty() || (i < ended.size() && ended[i]))) {
            std::fprintf(stderr,
                         "loginitems: warning: %s has passed: nobody gets %s, and each user's next login takes "
                         "back the entry it delivered unless they confirmed it\n",
                         LocalStamp(*until).c_str(), ShownPath(path.normal).c_str());
        }
        std::string why = DescribeStartProblem(path.given, path.normal, &path.file);
        if (!why.empty()) {
            std::fprintf(stderr, "loginitems: warning: %s cannot start now: %s\n", ShownPath(path.normal).c_str(),
                         why.c_str());
        }
    }
    return kExitSuccess;
}

// What the entry at index of list is shown by: its path, or where it stands
// when it has no path to show.
std::string DescribeEntry(const CFOwned &list, CFIndex index) {
    std::string where = "(index " + std::to_string(index) + ")";
    CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), index);
    CFTypeRef path = CFGetTypeID(entry) == CFDictionaryGetTypeID()
                         ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey)
                         : nullptr;
    std::string text;
    if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID() ||
        !CopyWholeText(static_cast<CFStringRef>(path), &text)) {
        return "the entry without a path " + where;
    }
    return ShownPath(text) + " " + where;
}

ExitStatus Remove(const Scope &scope, const std::string &indexText) {
    CFOwned list;
    CFIndex index;
    std::string problem;
    if (!FindEntry(scope, indexText, &list, &index, &problem)) return Fail(problem);
    std::string what = "remove the entry at index " + indexText;
    // Under the lock, the entry the message names is the one removed.
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return SaveFailure(scope, what);
    bool found = FindEntry(scope, indexText, &list, &index, &problem);
    std::string removed = found ? DescribeEntry(list, index) : "";
    bool saved = found && LoginItemsRemoveAt(scope.user, index) != 0;
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!found) return Fail(problem);
    if (!saved) return SaveFailure(scope, what);
    std::fprintf(stderr, "loginitems: removed %s\n", removed.c_str());
    return kExitSuccess;
}

CFIndex CountWithPaths(const CFOwned &list, const std::vector<std::string> &paths) {
    CFIndex matches = 0;
    for (const std::string &path : paths) matches += CountWithPath(list, path);
    return matches;
}

// One PATH of remove-path: the forms whose entries go, and how messages
// name them.
// The entries a typed PATH stands for: its normal form and, when it
// differs, the typed form too, since lists written before paths were
// normalised, or by other tools, hold what was typed.
struct PathTarget {
    std::vector<std::string> forms;
    std::string named;
    CFIndex count = 0;  // its entries in the list read under the lock
};

// The targets of givens, each once, every one of them listed in the list
// of scope as read now, and *listed every form that has entries there.
// verb ("remove") says what the command does to them, for messages, and
// tooLong what to do instead when a form is too long to be matched.
[[nodiscard]] bool FindListedTargets(const Scope &scope, const std::vector<std::string> &givens, const char *verb,
                                     const char *tooLong, std::vector<PathTarget> *targets,
                                     std::vector<std::string> *listed, std::string *error) {
    RealFolders folders;
    for (const std::string &given : givens) {
        std::string typed, path;
        PathForm form;
        if (!MakePathForms(given, verb, false, &folders, &typed, &path, &form, nullptr, error)) return false;
        PathTarget target;
        target.forms = {path};
        if (typed != path) target.forms.push_back(typed);
        target.named = ShownPath(path) + (typed != path ? " or " + ShownPath(typed) : "");
        bool again = false;
        for (const PathTarget &earlier : *targets) again = again || earlier.forms == target.forms;
        if (!again) targets->push_back(std::move(target));
    }
    CFOwned list;
    if (!CopyStoredList(scope, &list, error)) return false;
    for (const PathTarget &target : *targets) {
        if (CountWithPaths(list, target.forms) == 0) {
            *error = "no entry in " + ListName(scope) + " has the path " + target.named;
            return false;
        }
        for (const std::string &candidate : target.forms) {
            if (CountWithPath(list, candidate) == 0) continue;
            if (candidate.size() > kLongestPath) {
                *error = std::string("cannot ") + verb + " the entries with the path " + ShownPath(candidate) +
                         ": it is longer than " + std::to_string(kLongestPath) + " bytes" + tooLong;
                return false;
            }
            listed->push_back(candidate);
        }
    }
    return true;
}

// Every PATH must have an entry, or nothing is removed.
ExitStatus RemovePath(const Scope &scope, const std::vector<std::string> &givens) {
    std::vector<PathTarget> removals;
    std::vector<std::string> listed;
    std::string problem;
    if (!FindListedTargets(scope, givens, "remove", "; remove them by INDEX", &removals, &listed, &problem)) {
        return Fail(problem);
    }
    std::string what = removals.size() == 1 ? "remove the entries with the path " + removals[0].named
                                            : "remove the entries with " + std::to_string(removals.size()) + " paths";

    // One lock over every removal and the save after them. A removal whose
    // save failed stays pending in this process, built on the list it read;
    // written after another writer's change, it would undo that change.
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return SaveFailure(scope, what);
    CFOwned locked;
    if (CopyStoredList(scope, &locked, &problem)) {
        for (PathTarget &removal : removals) removal.count = CountWithPaths(locked, removal.forms);
    }
    int removed = 1;
    for (const std::string &candidate : listed) {
        removed = RemoveLoginItemsWithPath(scope.user, candidate.c_str()) != 0 && removed != 0;
    }
    // A removal whose save failed stays visible in this process's view, so
    // the list read back can look right while the file is not. Saving once
    // more writes such leftovers, or shows that they cannot be written.
    bool saved = CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host);
    CFOwned after;
    bool read = CopyStoredList(scope, &after, &problem);
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!read) return Fail(problem);
    if (removed == 0 || !saved) return SaveFailure(scope, what);
    for (const PathTarget &removal : removals) {
        CFIndex left = CountWithPaths(after, removal.forms);
        if (left != 0) {
            return Fail("cannot remove every entry with the path " + removal.named + ": " + Entries(left) +
                        " left in " + ListName(scope));
        }
    }
    for (const PathTarget &removal : removals) {
        std::fprintf(stderr, "loginitems: removed %s with the path %s\n", Entries(removal.count).c_str(),
                     removal.named.c_str());
    }
    return kExitSuccess;
}

// One key set (or removed) on every entry with a PATH: hide, unhide,
// disable, enable.
enum class KeyValue { kTrue, kFalse, kRemoved };
struct KeyChange {
    const char *verb;  // the command, for messages
    bool disabled;     // "Disabled", else "Hide"
    KeyValue value;
    const char *said;  // what was done, before "N entries"
};

constexpr KeyChange kHide{"hide", false, KeyValue::kTrue, "set \"Hide\" to true on"};
constexpr KeyChange kUnhide{"unhide", false, KeyValue::kFalse, "set \"Hide\" to false on"};
// Off keeps the entry whole, so on gives back exactly the entry it was:
// enable removes the key rather than storing false.
constexpr KeyChange kDisable{"disable", true, KeyValue::kTrue, "turned off: set \"Disabled\" to true on"};
constexpr KeyChange kEnable{"enable", true, KeyValue::kRemoved, "turned on: removed \"Disabled\" from"};

// Sets the change's key on every entry with a PATH, in one write under the
// list's lock; every PATH must have an entry, or nothing is changed. Other
// keys of the entries stay as they are.
ExitStatus ChangeKey(const Scope &scope, const std::vector<std::string> &givens, const KeyChange &change) {
    const char *verb = change.verb;
    std::vector<PathTarget> targets;
    std::vector<std::string> listed;
    std::string problem;
    if (!FindListedTargets(scope, givens, verb, "", &targets, &listed, &problem)) return Fail(problem);
    std::string what = std::string(verb) + (targets.size() == 1 ? " the entries with the path " + targets[0].named
                                                               : " the entries with " +
                                                                     std::to_string(targets.size()) + " paths");
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return SaveFailure(scope, what);
    CFOwned locked;
    bool read = CopyStoredList(scope, &locked, &problem);
    CFTypeRef value = change.value == KeyValue::kTrue    ? kCFBooleanTrue
                      : change.value == KeyValue::kFalse ? kCFBooleanFalse
                                                         : nullptr;
    CFStringRef key = change.disabled ? kLoginItemDisabledKey : kLoginItemHideKey;
    bool saved = read && SetKeyWithPaths(scope, locked, listed, key, value, &problem);
    if (read) {
        for (PathTarget &target : targets) target.count = CountWithPaths(locked, target.forms);
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!read) return Fail(problem);
    if (!saved) return problem.empty() ? SaveFailure(scope, what) : Fail("cannot " + what + ": " + problem);
    for (const PathTarget &target : targets) {
        std::fprintf(stderr, "loginitems: %s %s with the path %s\n", change.said, Entries(target.count).c_str(),
                     target.named.c_str());
    }
    return kExitSuccess;
}

// The path as it is, for scripts that copy or watch the file: it is the
// caller's own environment that placed it.
ExitStatus PrintFile(const Scope &scope) {
    if (scope.file.empty()) {
        return Fail(std::string("cannot tell where ") +
                    (scope.allUsers ? "the all-users login-item list" : "your login-item list") + " is kept");
    }
    return Print(scope.file + "\n");
}

// The command of line on the list of scope.
ExitStatus RunChange(const CommandLine &line, const Scope &scope) {
    switch (line.command) {
        case Command::kList: return List(scope, line.json);
        case Command::kCount: return Count(scope, line.json);
        case Command::kShow: return Show(scope, line.arguments[0], line.json);
        case Command::kAdd: return Add(scope, line.arguments, line.hide, line.eachUser, line.until);
        case Command::kRemove: return Remove(scope, line.arguments[0]);
        case Command::kRemovePath: return RemovePath(scope, line.arguments);
        case Command::kHide: return ChangeKey(scope, line.arguments, kHide);
        case Command::kUnhide: return ChangeKey(scope, line.arguments, kUnhide);
        case Command::kDisable: return ChangeKey(scope, line.arguments, kDisable);
        case Command::kEnable: return ChangeKey(scope, line.arguments, kEnable);
        case Command::kLaunch: return RunLoginWindow(line.dryRun);
        case Command::kStatus: return ShowDeliveryStatus(line.arguments, line.user, line.json);
        case Command::kWithdraw: return WithdrawDeliveries(scope, line.arguments);
        case Command::kRedeliver: return Redeliver(scope, line.arguments);
        case Command::kFile: return PrintFile(scope);
        case Command::kHelp:
        case Command::kVersion: break;
    }
    return kExitSuccess;
}

}  // namespace

ExitStatus RunCommand(const CommandLine &line) {
    Scope scope = ScopeFor(line.allUsers);
    bool edits = line.command == Command::kAdd || line.command == Command::kRemove ||
                 line.command == Command::kRemovePath || line.command == Command::kHide ||
                 line.command == Command::kUnhide || line.command == Command::kDisable ||
                 line.command == Command::kEnable || line.command == Command::kWithdraw ||
                 line.command == Command::kRedeliver;
    if (edits && scope.allUsers) {
        // A change would merge into a list someone else can rewrite, and
        // saving it as root would make that list look like root's own.
        // The locked read of the change stays under the rule, so a list
        // swapped in after this look is not changed either.
        RequireTrustedList(scope);
        std::string distrust;
        if (!CheckListTrusted(scope, &distrust)) return Fail("cannot change " + ListName(scope) + ": " + distrust);
    }
    if (edits && line.dryRun) {
        // The command runs whole, every check of the list and of the paths
        // included; only the service's write is left out, so the list this
        // process reads afterwards is the one the change would leave.
        _CFPreferencesSetDryRun(true);
        ExitStatus status = RunChange(line, scope);
        return status == kExitSuccess ? List(scope, true) : status;
    }
    return RunChange(line, scope);
}

