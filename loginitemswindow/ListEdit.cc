#include "ListEdit.h"

#include "ItemPath.h"
#include "LoginItemsNames.h"
#include "MessageDetail.h"
#include "NormalPath.h"
#include "PlanReason.h"
#include "ReasonText.h"
#include "SaveProblem.h"
#include "SetEntryKey.h"
#include "StartWarning.h"
#include "ShownText.h"
#include "StoredList.h"
#include "Translate.h"

#include <functional>
#include <vector>

namespace {

// The longest path the store's readers (the command's report, removal by
// path) hold.
constexpr size_t kLongestPath = kLoginItemBufferSize - 2;

using Change = std::function<bool(CFMutableArrayRef list, std::string *error)>;

// failure is the sentence that says what could not be done; the service's
// own reason is its detail.
std::string SaveFailed(const Scope &scope, const std::string &failure) {
    return WithDetail(failure + " " + _("Your login items could not be saved."), DescribeSaveProblem(scope));
}

// Reads your list under its lock, lets change edit a copy and saves it.
// failure says what could not be done, for when the list cannot be saved.
[[nodiscard]] bool EditList(const std::string &failure, const Change &change, std::string *error) {
    Scope scope = ScopeFor(false);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        *error = SaveFailed(scope, failure);
        return false;
    }
    CFOwned list;
    bool done = CopyStoredList(scope, &list, error);
    CFOwned edited;
    if (done) {
        edited.reset(list ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()))
                          : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFMutableArrayRef items = static_cast<CFMutableArrayRef>(const_cast<void *>(edited.get()));
        done = edited && change(items, error);
    }
    if (done) {
        CFPreferencesSetValue(kLoginItemsKey, edited.get(), kLoginItemsDomain, scope.user, scope.host);
        if (!CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host)) {
            *error = SaveFailed(scope, failure);
            // The refused change must not ride along with a later save.
            CFPreferencesSetValue(kLoginItemsKey, list.get(), kLoginItemsDomain, scope.user, scope.host);
            done = false;
        }
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    return done;
}

// Gives "" for an entry that is no dictionary or has no usable path text. Callers take "" as no
// path, not as an error.
std::string PathOf(CFTypeRef entry) {
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) return "";
    CFTypeRef path = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey);
    std::string text;
    if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID() ||
        !StringToUtf8(static_cast<CFStringRef>(path), &text)) {
        return "";
    }
    return text;
}

// The index of the entry that is the same item as path (the same stored
// path, or one leading to the same file), or -1.
CFIndex FindListed(CFArrayRef list, const std::string &path) {
    std::string full, ignored;
    // A path that cannot be made full is compared as it stands. The full variable is reused in the
    // loop, so the identity is worked out once beforehand.
    std::string identity = MakeFullPath(path, &full, &ignored) ? ItemIdentity(full) : path;
    for (CFIndex i = 0; i < CFArrayGetCount(list); i++) {
        std::string listed = PathOf(CFArrayGetValueAtIndex(list, i));
        if (listed.empty()) continue;
        if (listed == path) return i;
        if (MakeFullPath(listed, &full, &ignored) && ItemIdentity(full) == identity) return i;
    }
    return -1;
}

// Refused when the entry is gone or cannot be told from another listing
// of its path. Users see no indexes, so the message names none.
std::string Gone(const std::string &path) {
    return FormatText(_("Your login items were changed meanwhile and %s is no longer where it was; nothing was "
                        "changed."),
                      ShownPath(path).c_str());
}

[[nodiscard]] bool LocateEntry(CFArrayRef list, const ShownEntry &entry, CFIndex *at, std::string *error) {
    *at = list != nullptr ? FindShownEntry(list, entry) : -1;
    if (*at >= 0) return true;
    *error = Gone(entry.path);
    return false;
}

std::string AlreadyListed(const std::string &path) {
    return FormatText(_("%s is already in your login items."), ShownPath(path).c_str());
}

std::string OutOfMemory(const std::string &path) {
    return FormatText(_("Could not change %s: out of memory."), ShownPath(path).c_str());
}

// Why the item cannot start now, as the row will say it, with the
// command's own words as the detail; "" when nothing is seen to stop it.
std::string StartWarning(const std::string &given, const std::string &path) {
    std::string problem = DescribeStartProblem(given, path);
    if (problem.empty()) return "";
    std::string subject;
    PlanReason reason = ClassifyPlanProblem(problem, &subject);
    // Words of no kind the planner knows are a failed look at the file (an
    // errno text): it could not be checked.
    if (reason == PlanReason::kOther) reason = PlanReason::kUnreadable;
    return WithDetail(ReasonSentence(reason, subject, problem), problem);
}

bool HoldsControlCharacter(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        // A zero length would never advance the loop. AddListedItem has already refused text that
        // is not UTF-8.
        if (length == 0) return false;
        // Looks at code points, not bytes: U+0085, stored as C2 85, is refused, while U+00C0,
        // stored as C3 80, passes although its second byte lies in the range.
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return true;
        i += length;
    }
    return false;
}

}  // namespace

bool AddListedItem(const std::string &given, std::string *stored, std::string *warning, std::string *error) {
    PathForm form;
    std::string typed;
    std::string problem;
    if (!MakeAbsolutePath(given, &typed, &problem) || !MakeNormalItemPath(given, stored, &form, &problem)) {
        *error = WithDetail(FormatText(_("Could not add %s."), ShownPath(given).c_str()), problem);
        return false;
    }
    if (!IsUtf8(typed) || !IsUtf8(*stored)) {
        *error = _("Could not add the item: its path is not valid UTF-8.");
        return false;
    }
    if (HoldsControlCharacter(typed) || HoldsControlCharacter(*stored)) {
        *error = FormatText(_("Could not add %s: its path holds a control character."), ShownPath(given).c_str());
        return false;
    }
    if (stored->size() > kLongestPath) {
        *error = FormatText(_("Could not add the item: its path is longer than %zu bytes."), kLongestPath);
        return false;
    }
    const std::string path = *stored;
    std::string failure = FormatText(_("Could not add %s."), ShownPath(path).c_str());
    bool added = EditList(failure, [&](CFMutableArrayRef list, std::string *why) {
        // As the command decides it: the item is listed when its normal
        // form or the path as typed is.
        for (CFIndex i = 0; i < CFArrayGetCount(list); i++) {
            std::string listed = PathOf(CFArrayGetValueAtIndex(list, i));
            if (!listed.empty() && (listed == path || listed == typed)) {
                *why = AlreadyListed(listed);
                return false;
            }
        }
        CFOwned text(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
        CFOwned entry(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks));
        if (!text || !entry) {
            *why = OutOfMemory(path);
            return false;
        }
        auto dictionary = static_cast<CFMutableDictionaryRef>(const_cast<void *>(entry.get()));
        CFDictionaryAddValue(dictionary, kLoginItemHideKey, kCFBooleanFalse);
        CFDictionaryAddValue(dictionary, kLoginItemPathKey, text.get());
        CFArrayAppendValue(list, entry.get());
        return true;
    }, error);
    if (added) *warning = StartWarning(given, path);
    return added;
}

CFIndex FindShownEntry(CFArrayRef list, const ShownEntry &entry) {
    std::vector<CFIndex> listings, same;
    for (CFIndex i = 0; i < CFArrayGetCount(list); i++) {
        CFTypeRef listed = CFArrayGetValueAtIndex(list, i);
        if (entry.path.empty() || PathOf(listed) != entry.path) continue;
        listings.push_back(i);
        if (entry.keys != nullptr && CFEqual(listed, entry.keys)) same.push_back(i);
    }
    if (listings.size() == 1) return listings[0];
    if (same.size() == 1) return same[0];
    // Alike in every key, or none as read: only the place tells them apart.
    const std::vector<CFIndex> &alike = same.empty() ? listings : same;
    for (CFIndex i : alike) {
        if (i == entry.index) return i;
    }
    return -1;
}

bool RemoveListedItem(const ShownEntry &shown, CFOwned *removed, std::string *error) {
    const std::string &path = shown.path;
    std::string failure = FormatText(_("Could not remove %s."), ShownPath(path).c_str());
    return EditList(failure, [&](CFMutableArrayRef list, std::string *why) {
        CFIndex index;
        if (!LocateEntry(list, shown, &index, why)) return false;
        removed->reset(CFRetain(CFArrayGetValueAtIndex(list, index)));
        CFArrayRemoveValueAtIndex(list, index);
        return true;
    }, error);
}

bool RestoreListedItem(CFIndex index, CFTypeRef entry, std::string *error) {
    std::string path = PathOf(entry);
    std::string failure = FormatText(_("Could not put %s back."), ShownPath(path).c_str());
    return EditList(failure, [&](CFMutableArrayRef list, std::string *why) {
        CFIndex listed = FindListed(list, path);
        if (listed >= 0) {
            *why = AlreadyListed(path);
            return false;
        }
        CFArrayInsertValueAtIndex(list, std::min(index, CFArrayGetCount(list)), entry);
        return true;
    }, error);
}

bool SetListedItemHidden(const ShownEntry &shown, bool hide, std::string *error) {
    const std::string &path = shown.path;
    std::string failure = FormatText(hide ? _("Could not have %s start minimized.")
                                          : _("Could not have %s start as a normal window."),
                                     ShownPath(path).c_str());
    return EditList(failure, [&](CFMutableArrayRef list, std::string *why) {
        CFIndex index;
        if (!LocateEntry(list, shown, &index, why)) return false;
        CFOwned entry(CFDictionaryCreateMutableCopy(
            nullptr, 0, static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, index))));
        if (!entry) {
            *why = OutOfMemory(path);
            return false;
        }
        CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void *>(entry.get())),
                             kLoginItemHideKey, hide ? kCFBooleanTrue : kCFBooleanFalse);
        CFArraySetValueAtIndex(list, index, entry.get());
        return true;
    }, error);
}

bool SetListedItemTurnedOff(const ShownEntry &shown, bool off, std::string *error) {
    const std::string &path = shown.path;
    Scope scope = ScopeFor(false);
    std::string failure = FormatText(off ? _("Could not turn %s off.") : _("Could not turn %s on."),
                                     ShownPath(path).c_str());
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        *error = SaveFailed(scope, failure);
        return false;
    }
    CFOwned list;
    bool done = CopyStoredList(scope, &list, error);
    // Every listing of the path changes alike, so any one still listed will do.
    if (done) {
        done = false;
        for (CFIndex i = 0; i < CountOf(list) && !done; i++) {
            done = PathOf(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i)) == path;
        }
        if (!done) *error = Gone(path);
    }
    // As `loginitems disable|enable` does it: every listing of the path, so
    // that no second listing of it starts the item after all.
    std::string problem;
    if (done && !SetKeyWithPaths(scope, list, {path}, kLoginItemDisabledKey, off ? kCFBooleanTrue : nullptr, &problem)) {
        *error = problem.empty() ? SaveFailed(scope, failure) : WithDetail(failure, problem);
        // The refused change must not ride along with a later save.
        CFPreferencesSetValue(kLoginItemsKey, list.get(), kLoginItemsDomain, scope.user, scope.host);
        done = false;
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    return done;
}
