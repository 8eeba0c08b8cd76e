#include "EachUserDelivery.h"

#include "DeliveryTime.h"
#include "LoginItemsNames.h"
#include "StoredList.h"
#include "WriteProblem.h"

#include <algorithm>
#include <set>

namespace {

bool TextEquals(CFTypeRef value, const std::string &text) {
    std::string read;
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() &&
           StringToUtf8(static_cast<CFStringRef>(value), &read) && read == text;
}

// Whether entry (any list's) has path and, when id is given, that
// delivery id: an entry the user added has none, and a delivery takes back
// only its own.
bool EntryIs(CFTypeRef entry, const std::string &path, const std::string *id) {
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) return false;
    auto dictionary = static_cast<CFDictionaryRef>(entry);
    return TextEquals(CFDictionaryGetValue(dictionary, kLoginItemPathKey), path) &&
           (id == nullptr || TextEquals(CFDictionaryGetValue(dictionary, kDeliveryIDKey), *id));
}

bool Holds(CFArrayRef list, const std::string &path, const std::string *id) {
    CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
    for (CFIndex i = 0; i < count; i++) {
        if (EntryIs(CFArrayGetValueAtIndex(list, i), path, id)) return true;
    }
    return false;
}

CFOwned Text(const std::string &text) {
    return CFOwned(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// Whether entry stands for the user: current, and either recorded and
// neither confirmed nor taken back, or not recorded and delivered now.
bool Stands(const EachUserEntry &entry, CFArrayRef ids, CFAbsoluteTime now) {
    if (StateOf(entry, now) != DeliveryState::kCurrent) return false;
    DeliveryRecord found;
    if (FindDeliveryRecord(ids, entry.id, &found) < 0) return !entry.off;
    return !found.confirmed && !found.withdrawn;
}

// The ids whose entries of ended's path its withdrawal takes back (see
// Delivery::takenBack); an entry without an id, or with one the record
// lacks, is the user's own.
std::vector<std::string> TakenBack(const EachUserEntry &ended, const std::vector<EachUserEntry> &entries,
                                   CFArrayRef items, CFArrayRef ids, CFAbsoluteTime now) {
    for (const EachUserEntry &other : entries) {
        if (other.path == ended.path && other.id != ended.id && Stands(other, ids, now)) return {};
    }
    std::vector<std::string> taken{ended.id};
    CFIndex count = items != nullptr ? CFArrayGetCount(items) : 0;
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef item = CFArrayGetValueAtIndex(items, i);
        std::string id;
        if (!EntryIs(item, ended.path, nullptr)) continue;
        CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(item), kDeliveryIDKey);
        if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
            !StringToUtf8(static_cast<CFStringRef>(value), &id)) {
            continue;
        }
        DeliveryRecord found;
        if (std::find(taken.begin(), taken.end(), id) == taken.end() && FindDeliveryRecord(ids, id, &found) >= 0) {
            taken.push_back(id);
        }
    }
    return taken;
}

void Plan(const std::vector<EachUserEntry> &entries, const CFOwned &list, const CFOwned &record,
          std::vector<Delivery> *deliveries) {
    deliveries->clear();
    auto items = static_cast<CFArrayRef>(list.get());
    auto ids = static_cast<CFArrayRef>(record.get());
    CFAbsoluteTime now = AbsoluteTimeNow();
    std::set<std::string> planned, takenPaths;
    std::vector<Delivery> withdrawals;
    for (const EachUserEntry &entry : entries) {
        if (!planned.insert(entry.id).second) continue;
        DeliveryRecord found;
        bool recorded = FindDeliveryRecord(ids, entry.id, &found) >= 0;
        if (StateOf(entry, now) != DeliveryState::kCurrent) {
            if (recorded && !found.confirmed && !found.withdrawn) {
                Delivery withdrawal{entry, true, false, {}};
                if (takenPaths.count(entry.path) == 0) {
                    withdrawal.takenBack = TakenBack(entry, entries, items, ids, now);
                }
                for (const std::string &id : withdrawal.takenBack) {
                    withdrawal.listed = withdrawal.listed || Holds(items, entry.path, &id);
                }
                if (withdrawal.listed) takenPaths.insert(entry.path);
                withdrawals.push_back(withdrawal);
            }
            continue;
        }
        // Turned off: not recorded either, so turning it on delivers it.
        if (recorded || entry.off) continue;
        bool listed = Holds(items, entry.path, nullptr);
        // Two entries of one path: the second is only recorded.
        for (const Delivery &earlier : *deliveries) listed = listed || earlier.entry.path == entry.path;
        deliveries->push_back({entry, false, listed, {}});
    }
    deliveries->insert(deliveries->end(), withdrawals.begin(), withdrawals.end());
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

CFMutableArrayRef MutableCopy(const CFOwned &array) {
    return array ? CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(array.get()))
                 : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
}

// The list's new entry for a delivery: the keys in the order the store
// writes them, then the id that lets a withdrawal find it.
CFOwned DeliveredEntry(const EachUserEntry &entry) {
    CFOwned path = Text(entry.path), id = Text(entry.id);
    const void *keys[] = {kLoginItemHideKey, kLoginItemPathKey, kDeliveryIDKey};
    const void *values[] = {entry.hide ? kCFBooleanTrue : kCFBooleanFalse, path.get(), id.get()};
    return CFOwned(CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
}

void RemoveWithdrawn(CFMutableArrayRef items, const std::vector<Delivery> &deliveries) {
    for (const Delivery &delivery : deliveries) {
        if (!delivery.withdrawal) continue;
        for (const std::string &id : delivery.takenBack) {
            for (CFIndex i = CFArrayGetCount(items) - 1; i >= 0; i--) {
                if (EntryIs(CFArrayGetValueAtIndex(items, i), delivery.entry.path, &id)) {
                    CFArrayRemoveValueAtIndex(items, i);
                }
            }
        }
    }
}

// The change for *deliveries, set in the service's view of the user's
// domain; the caller's synchronize writes it.
void SetDeliveries(const Scope &scope, const CFOwned &list, const CFOwned &record,
                   const std::vector<Delivery> &deliveries) {
    CFMutableArrayRef items = MutableCopy(list);
    CFMutableArrayRef ids = MutableCopy(record);
    CFAbsoluteTime now = AbsoluteTimeNow();
    for (const Delivery &delivery : deliveries) {
        if (delivery.withdrawal) {
            DeliveryRecord found;
            CFIndex at = FindDeliveryRecord(ids, delivery.entry.id, &found);
            CFOwned marked = RecordWithTime(CFArrayGetValueAtIndex(ids, at), kRecordWithdrawnKey, now);
            CFArraySetValueAtIndex(ids, at, marked.get());
            // An earlier id whose entry leaves with it was not confirmed
            // either: its record says so, not that it is still delivered.
            for (const std::string &id : delivery.takenBack) {
                at = FindDeliveryRecord(ids, id, &found);
                if (id == delivery.entry.id || at < 0 || found.confirmed || found.withdrawn) continue;
                marked = RecordWithTime(CFArrayGetValueAtIndex(ids, at), kRecordWithdrawnKey, now);
                CFArraySetValueAtIndex(ids, at, marked.get());
            }
            continue;
        }
        CFOwned element = NewDeliveryRecord(delivery.entry.id, delivery.entry.path, now);
        CFArrayAppendValue(ids, element.get());
        if (delivery.listed) continue;
        CFOwned entry = DeliveredEntry(delivery.entry);
        CFArrayAppendValue(items, entry.get());
    }
    RemoveWithdrawn(items, deliveries);
    CFPreferencesSetValue(kLoginItemsKey, items, kLoginItemsDomain, scope.user, scope.host);
    CFPreferencesSetValue(kDeliveredKey, ids, kLoginItemsDomain, scope.user, scope.host);
    CFRelease(items);
    CFRelease(ids);
}

}  // namespace

bool PlanDeliveries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *deliveries,
                    std::string *error) {
    deliveries->clear();
    if (entries.empty()) return true;
    Scope scope = ScopeFor(false);
    CFOwned list, record;
    if (!CopyStoredList(scope, &list, error) || !CopyDeliveryRecord(scope, &record, error)) {
        if (error->find("not a list") != std::string::npos) *error += "; nothing was delivered";
        return false;
    }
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
        delivered->clear();
        *error = SaveProblem(scope);
        return false;
    }
    // Another login of the same user may have delivered meanwhile.
    CFOwned list, record;
    bool done = CopyStoredList(scope, &list, error) && CopyDeliveryRecord(scope, &record, error);
    if (done) Plan(entries, list, record, delivered);
    if (done && !delivered->empty()) {
        SetDeliveries(scope, list, record, *delivered);
        // Both keys go to the file in one replacement.
        if (!CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host)) {
            *error = SaveProblem(scope);
            done = false;
        }
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!done) delivered->clear();
    return done;
}

CFOwned ListAfterWithdrawals(CFArrayRef list, const std::vector<Delivery> &deliveries) {
    CFMutableArrayRef items = list != nullptr ? CFArrayCreateMutableCopy(nullptr, 0, list)
                                              : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    RemoveWithdrawn(items, deliveries);
    return CFOwned(items);
}
