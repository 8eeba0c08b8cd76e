/*
 * Copies all-users entries into the current user's own list, once each, and keeps the delivered
 * ids beside that list in the same preferences domain. PlanDeliveries reads the list and the
 * record and lets Plan pick what is due, without locking or writing. DeliverEachUserEntries uses
 * that as a first look, then takes the lock, reads and plans again, extends both arrays and saves
 * them together. The record decides whether an entry is due, not the list, so an entry the user
 * has removed does not come back.
 */
#include "EachUserDelivery.h"

#include "LoginItemsNames.h"
#include "StoredList.h"
#include "WriteProblem.h"

#include <set>

namespace {

// The ids recorded in the user's domain; false when the record is there
// but is not a list.
[[nodiscard]] bool CopyRecord(const Scope &scope, CFOwned *record, std::string *error) {
    // A record that does not exist yet leaves *record null and counts as success. A value of
    // another type is refused, since going on would replace it.
    record->reset(CFPreferencesCopyValue(kDeliveredKey, kLoginItemsDomain, scope.user, scope.host));
    if (*record && CFGetTypeID(record->get()) != CFArrayGetTypeID()) {
        *error = ListName(scope) + " holds a record of delivered entries that is not a list; nothing was delivered";
        return false;
    }
    return true;
}

// With a null key the elements themselves are compared, as for the record's ids; with a key, the
// value each dictionary holds under it, as for the list's paths. A null array holds nothing, and
// elements of an unexpected type simply do not match.
bool HoldsText(const CFOwned &array, CFStringRef text, CFStringRef key) {
    CFIndex count = array ? CFArrayGetCount(static_cast<CFArrayRef>(array.get())) : 0;
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef value = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(array.get()), i);
        if (key != nullptr) {
            if (CFGetTypeID(value) != CFDictionaryGetTypeID()) continue;
            value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(value), key);
        }
        if (value != nullptr && CFEqual(value, text)) return true;
    }
    return false;
}

CFOwned Text(const std::string &text) {
    return CFOwned(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// With an empty list and record, the entries (id 1, /a), (id 2, /a), (id 1, /b) give two
// deliveries: id 1 to be added and id 2 as already listed. The third is dropped because its id is
// already planned.
void Plan(const std::vector<EachUserEntry> &entries, const CFOwned &list, const CFOwned &record,
          std::vector<Delivery> *deliveries) {
    deliveries->clear();
    std::set<std::string> planned;
    for (const EachUserEntry &entry : entries) {
        CFOwned id = Text(entry.id), path = Text(entry.path);
        if (!id || !path) continue;  // not reached: both were read as UTF-8 text
        // The insert runs only for ids the record lacks, and its second is false for an id met
        // earlier in this call, so the first entry with an id wins.
        if (HoldsText(record, static_cast<CFStringRef>(id.get()), nullptr) || !planned.insert(entry.id).second) {
            continue;
        }
        bool listed = HoldsText(list, static_cast<CFStringRef>(path.get()), kLoginItemPathKey);
        // Two entries of one path: the second is only recorded.
        for (const Delivery &earlier : *deliveries) listed = listed || earlier.entry.path == entry.path;
        deliveries->push_back({entry, listed});
    }
}

// Asks three sources in turn and stops at the first that gives a reason: the preferences service,
// the state of the file for writing, then for reading. With none, the message ends at "failed".
std::string SaveProblem(const Scope &scope) {
    std::string reason;
    CFOwned problem(_CFPreferencesCopyWriteProblem(kLoginItemsDomain, scope.user, scope.host));
    if (problem && !StringToUtf8(static_cast<CFStringRef>(problem.get()), &reason)) reason.clear();
    if (reason.empty()) reason = DescribeWriteProblem(scope.file);
    if (reason.empty()) reason = DescribeReadProblem(scope);
    return "saving " + ListName(scope) + " failed" + (reason.empty() ? "" : " (" + reason + ")");
}

}  // namespace

bool PlanDeliveries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *deliveries,
                    std::string *error) {
    deliveries->clear();
    if (entries.empty()) return true;
    Scope scope = ScopeFor(false);
    CFOwned list, record;
    if (!CopyStoredList(scope, &list, error) || !CopyRecord(scope, &record, error)) return false;
    Plan(entries, list, record, deliveries);
    return true;
}

bool DeliverEachUserEntries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *delivered,
                            std::string *error) {
    // A look without the lock first: a login with nothing to deliver
    // writes nothing, not even a lock file.
    if (!PlanDeliveries(entries, delivered, error)) return false;
    if (delivered->empty()) return true;
    Scope scope = ScopeFor(false);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        // The look above has filled *delivered, but nothing was delivered, so it must not be
        // reported.
        delivered->clear();
        *error = SaveProblem(scope);
        return false;
    }
    // Another login of the same user may have delivered meanwhile.
    CFOwned list, record;
    bool done = CopyStoredList(scope, &list, error) && CopyRecord(scope, &record, error);
    // Plan clears its output first, so this replaces the result of the unlocked look. If nothing
    // is left to deliver, the write is skipped and the call still succeeds.
    if (done) Plan(entries, list, record, delivered);
    if (done && !delivered->empty()) {
        CFMutableArrayRef items = list ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()))
                                       : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        CFMutableArrayRef ids = record
                                    ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(record.get()))
                                    : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const Delivery &delivery : *delivered) {
            CFOwned id = Text(delivery.entry.id);
            // The id is recorded before the listed test, so a path the user already has also
            // counts as delivered and is not added again once the user removes it.
            CFArrayAppendValue(ids, id.get());
            if (delivery.listed) continue;
            CFOwned path = Text(delivery.entry.path);
            CFMutableDictionaryRef entry = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                     &kCFTypeDictionaryValueCallBacks);
            CFDictionarySetValue(entry, kLoginItemHideKey, delivery.entry.hide ? kCFBooleanTrue : kCFBooleanFalse);
            CFDictionarySetValue(entry, kLoginItemPathKey, path.get());
            CFArrayAppendValue(items, entry);
            CFRelease(entry);
        }
        CFPreferencesSetValue(kLoginItemsKey, items, kLoginItemsDomain, scope.user, scope.host);
        CFPreferencesSetValue(kDeliveredKey, ids, kLoginItemsDomain, scope.user, scope.host);
        CFRelease(items);
        CFRelease(ids);
        // Both keys go to the file in one replacement.
        if (!CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host)) {
            *error = SaveProblem(scope);
            // There is no return here, because the lock must still be released below.
            done = false;
        }
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!done) delivered->clear();
    return done;
}
