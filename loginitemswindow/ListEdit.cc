/*
 * Edits the user's own login-item list in the preferences store. Each public function passes a
 * change to EditList, which takes the domain lock, reads the list, runs the change on a mutable
 * copy, saves it and unlocks. A change returns false with an error to call the save off, as when
 * CheckEntry finds that the window's index no longer holds the expected path. AddListedItem checks
 * its path before the lock is taken and looks for start problems after it is released.
 */
#include "ListEdit.h"

#include "ItemPath.h"
#include "LoginItemsNames.h"
#include "NormalPath.h"
#include "SaveProblem.h"
#include "StartWarning.h"
#include "ShownText.h"
#include "StoredList.h"

#include <functional>

namespace {

// The longest path the store's readers (the command's report, removal by
// path) hold.
constexpr size_t kLongestPath = kLoginItemBufferSize - 2;

using Change = std::function<bool(CFMutableArrayRef list, std::string *error)>;

std::string SaveFailed(const Scope &scope, const std::string &what) {
    std::string reason = DescribeSaveProblem(scope);
    return "cannot " + what + ": saving " + ListName(scope) + " failed" + (reason.empty() ? "" : " (" + reason + ")");
}

// Reads your list under its lock, lets change edit a copy and saves it.
[[nodiscard]] bool EditList(const std::string &what, const Change &change, std::string *error) {
    Scope scope = ScopeFor(false);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        *error = SaveFailed(scope, what);
        return false;
    }
    CFOwned list;
    bool done = CopyStoredList(scope, &list, error);
    CFOwned edited;
    if (done) {
        // With nothing stored yet the change starts from an empty list. The copy is shallow: it
        // shares its entries with list, so a change must replace an entry rather than edit it, or
        // the list put back after a failed save would hold the edit too.
        edited.reset(list ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()))
                          : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFMutableArrayRef items = static_cast<CFMutableArrayRef>(const_cast<void *>(edited.get()));
        done = edited && change(items, error);
    }
    if (done) {
        CFPreferencesSetValue(kLoginItemsKey, edited.get(), kLoginItemsDomain, scope.user, scope.host);
        // Setting the value only changes it in memory; synchronizing writes it out. On failure the
        // old list is set again, and a null list, meaning none was stored, removes the key.
        if (!CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host)) {
            *error = SaveFailed(scope, what);
            // The refused change must not ride along with a later save.
            CFPreferencesSetValue(kLoginItemsKey, list.get(), kLoginItemsDomain, scope.user, scope.host);
            done = false;
        }
    }
    // Reached whether the change was saved, refused or failed; only a lock that was not taken
    // returns earlier.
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

// The entry at index still holds path: the list may have changed since the
// window showed it.
[[nodiscard]] bool CheckEntry(CFArrayRef list, CFIndex index, const std::string &path, std::string *error) {
    // An entry without a path text gives "", which equals the "" shown for it, so such an entry
    // can still be removed.
    if (index >= 0 && index < CFArrayGetCount(list) && PathOf(CFArrayGetValueAtIndex(list, index)) == path) {
        return true;
    }
    *error = ShownPath(path) + " is no longer at index " + std::to_string(index) + " of your login-item list";
    return false;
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
    if (!MakeAbsolutePath(given, &typed, error) || !MakeNormalItemPath(given, stored, &form, error)) return false;
    if (!IsUtf8(typed) || !IsUtf8(*stored)) {
        *error = "cannot add the path: it is not valid UTF-8";
        return false;
    }
    if (HoldsControlCharacter(typed) || HoldsControlCharacter(*stored)) {
        *error = "cannot add " + ShownPath(given) + ": it holds a control character";
        return false;
    }
    if (stored->size() > kLongestPath) {
        *error = "cannot add the path: it is longer than " + std::to_string(kLongestPath) + " bytes";
        return false;
    }
    const std::string path = *stored;
    bool added = EditList("add " + ShownPath(path), [&](CFMutableArrayRef list, std::string *why) {
        // As the command decides it: the item is listed when its normal
        // form or the path as typed is.
        for (CFIndex i = 0; i < CFArrayGetCount(list); i++) {
            std::string listed = PathOf(CFArrayGetValueAtIndex(list, i));
            if (!listed.empty() && (listed == path || listed == typed)) {
                *why = ShownPath(listed) + " is already listed at index " + std::to_string(i);
                return false;
            }
        }
        CFOwned text(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
        CFOwned entry(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks));
        if (!text || !entry) {
            *why = "cannot add " + ShownPath(path) + ": out of memory";
            return false;
        }
        auto dictionary = static_cast<CFMutableDictionaryRef>(const_cast<void *>(entry.get()));
        CFDictionaryAddValue(dictionary, kLoginItemHideKey, kCFBooleanFalse);
        CFDictionaryAddValue(dictionary, kLoginItemPathKey, text.get());
        CFArrayAppendValue(list, entry.get());
        return true;
    }, error);
    // Worked out after the lock is released, and only for an item that was saved.
    if (added) *warning = DescribeStartProblem(given, path);
    return added;
}

bool RemoveListedItem(CFIndex index, const std::string &path, CFOwned *removed, std::string *error) {
    return EditList("remove " + ShownPath(path), [&](CFMutableArrayRef list, std::string *why) {
        if (!CheckEntry(list, index, path, why)) return false;
        // The array gives up its reference on removal, so the entry is retained first. This
        // happens before the save, so *removed may be filled even when the function returns false.
        removed->reset(CFRetain(CFArrayGetValueAtIndex(list, index)));
        CFArrayRemoveValueAtIndex(list, index);
        return true;
    }, error);
}

bool RestoreListedItem(CFIndex index, CFTypeRef entry, std::string *error) {
    std::string path = PathOf(entry);
    return EditList("put back " + ShownPath(path), [&](CFMutableArrayRef list, std::string *why) {
        CFIndex listed = FindListed(list, path);
        if (listed >= 0) {
            *why = ShownPath(path) + " is already listed at index " + std::to_string(listed);
            return false;
        }
        // For index 5 in a list that now has 3 entries, the entry goes in at 3, the end.
        CFArrayInsertValueAtIndex(list, std::min(index, CFArrayGetCount(list)), entry);
        return true;
    }, error);
}

bool SetListedItemHidden(CFIndex index, const std::string &path, bool hide, std::string *error) {
    std::string what = std::string(hide ? "hide " : "show ") + ShownPath(path) + " at login";
    return EditList(what, [&](CFMutableArrayRef list, std::string *why) {
        if (!CheckEntry(list, index, path, why)) return false;
        // The cast needs a dictionary, which a match on a non-empty path proves: PathOf gives text
        // only for a dictionary.
        CFOwned entry(CFDictionaryCreateMutableCopy(
            nullptr, 0, static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, index))));
        if (!entry) {
            *why = "cannot change " + ShownPath(path) + ": out of memory";
            return false;
        }
        CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void *>(entry.get())),
                             kLoginItemHideKey, hide ? kCFBooleanTrue : kCFBooleanFalse);
        CFArraySetValueAtIndex(list, index, entry.get());
        return true;
    }, error);
}
