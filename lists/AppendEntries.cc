/*
 * Builds the new list in memory from the stored one and hands it to the preferences only when
 * every entry has been made. AppendEntries relies on its caller to hold the domain's lock from
 * reading the list until it returns. AppendEachUserEntry is such a caller: it locks, reads,
 * appends one entry and unlocks.
 */
#include "AppendEntries.h"

#include "EachUserEntry.h"

#include "LoginItemsNames.h"
#include "ShownText.h"
#include "StoredList.h"


bool AppendEntries(const Scope &scope, const CFOwned &list, const std::vector<std::string> &paths, bool hide,
                   bool eachUser, std::string *error, std::optional<CFAbsoluteTime> until) {
    error->clear();
    // A copy, so the caller's list stays as it was read; capacity 0 sets no limit on its growth.
    CFOwned items(list ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()))
                       : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    if (!items) {
        *error = "cannot make the new list";
        return false;
    }
    CFMutableArrayRef mutableItems = static_cast<CFMutableArrayRef>(const_cast<void *>(items.get()));
    for (const std::string &path : paths) {
        CFOwned text(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
        if (!text) {
            *error = "cannot make the entry for " + ShownPath(path);
            return false;
        }
        // The keys in the order the store's append writes them. Made
        // immutable, so that setting the list keeps each entry as it is
        // rather than copying it.
        const void *keys[5] = {kLoginItemHideKey, kLoginItemPathKey, kEachUserKey, kDeliveryIDKey, kUntilKey};
        // The last two stay null until filled below; the count given to CFDictionaryCreate must
        // leave out those still null, since its callbacks retain each value.
        const void *values[5] = {hide ? kCFBooleanTrue : kCFBooleanFalse, text.get(), kCFBooleanTrue, nullptr,
                                 nullptr};
        CFOwned id, end(eachUser && until ? CFDateCreate(nullptr, *until) : nullptr);
        values[4] = end.get();
        if (eachUser) {
            id.reset(CFStringCreateWithCString(nullptr, NewDeliveryId().c_str(), kCFStringEncodingUTF8));
            if (!id) {
                *error = "cannot make the entry for " + ShownPath(path);
                return false;
            }
            values[3] = id.get();
        }
        // The count takes a prefix of the keys: 2 for a plain entry (Hide, Path), 4 with EachUser
        // and DeliveryID, 5 when Until follows.
        CFOwned entry(CFDictionaryCreate(nullptr, keys, values, !eachUser ? 2 : end ? 5 : 4,
                                         &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks));
        if (!entry) {
            *error = "cannot make the entry for " + ShownPath(path);
            return false;
        }
        CFArrayAppendValue(mutableItems, entry.get());
    }
    // This changes only this process's view; the synchronize below writes it out.
    CFPreferencesSetValue(kLoginItemsKey, items.get(), kLoginItemsDomain, scope.user, scope.host);
    return CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host);
}

bool AppendEachUserEntry(const Scope &scope, const std::string &path, bool hide, std::string *error) {
    error->clear();
    // Held across both read and save, so that another writer that takes the lock cannot add an
    // entry in between and have it overwritten.
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) return false;
    CFOwned list;
    bool saved = CopyStoredList(scope, &list, error) && AppendEntries(scope, list, {path}, hide, true, error);
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    return saved;
}
