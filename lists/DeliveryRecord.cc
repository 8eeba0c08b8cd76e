#include "DeliveryRecord.h"

#include "EachUserEntry.h"
#include "LoginItemsNames.h"
#include "StoredList.h"

namespace {

std::optional<CFAbsoluteTime> DateOf(CFDictionaryRef element, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(element, key);
    if (value == nullptr || CFGetTypeID(value) != CFDateGetTypeID()) return std::nullopt;
    return CFDateGetAbsoluteTime(static_cast<CFDateRef>(value));
}

bool TextIs(CFTypeRef value, const std::string &text, std::string *read) {
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() &&
           StringToUtf8(static_cast<CFStringRef>(value), read) && *read == text;
}

}  // namespace

CFIndex FindDeliveryRecord(CFArrayRef record, const std::string &id, DeliveryRecord *found) {
    CFIndex count = record != nullptr ? CFArrayGetCount(record) : 0;
    std::string text;
    for (CFIndex i = 0; i < count; i++) {
        CFTypeRef element = CFArrayGetValueAtIndex(record, i);
        if (TextIs(element, id, &text)) {
            *found = DeliveryRecord{id, "", std::nullopt, std::nullopt, std::nullopt};
            return i;
        }
        if (CFGetTypeID(element) != CFDictionaryGetTypeID()) continue;
        auto dictionary = static_cast<CFDictionaryRef>(element);
        if (!TextIs(CFDictionaryGetValue(dictionary, kDeliveryIDKey), id, &text)) continue;
        *found = DeliveryRecord{id, "", DateOf(dictionary, kRecordDeliveredKey),
                                DateOf(dictionary, kRecordConfirmedKey), DateOf(dictionary, kRecordWithdrawnKey)};
        CFTypeRef path = CFDictionaryGetValue(dictionary, kLoginItemPathKey);
        if (path != nullptr && CFGetTypeID(path) == CFStringGetTypeID() &&
            !StringToUtf8(static_cast<CFStringRef>(path), &found->path)) {
            found->path.clear();
        }
        return i;
    }
    return -1;
}

bool CopyDeliveryRecord(const Scope &scope, CFOwned *record, std::string *error) {
    record->reset(CFPreferencesCopyValue(kDeliveredKey, kLoginItemsDomain, scope.user, scope.host));
    if (!*record) {
        std::string unreadable = DescribeReadProblem(scope);
        if (unreadable.empty()) return true;
        *error = "cannot read " + ListName(scope) + ": " + unreadable;
        return false;
    }
    if (CFGetTypeID(record->get()) != CFArrayGetTypeID()) {
        *error = ListName(scope) + " holds a record of delivered entries that is not a list";
        record->reset();
        return false;
    }
    return true;
}

CFOwned NewDeliveryRecord(const std::string &id, const std::string &path, CFAbsoluteTime at) {
    CFOwned idText(CFStringCreateWithCString(nullptr, id.c_str(), kCFStringEncodingUTF8));
    CFOwned pathText(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    CFOwned date(CFDateCreate(nullptr, at));
    if (!idText || !pathText || !date) return nullptr;
    const void *keys[] = {kDeliveryIDKey, kLoginItemPathKey, kRecordDeliveredKey};
    const void *values[] = {idText.get(), pathText.get(), date.get()};
    return CFOwned(CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
}

CFOwned RecordWithTime(CFTypeRef element, CFStringRef key, CFAbsoluteTime at) {
    CFMutableDictionaryRef changed = nullptr;
    if (CFGetTypeID(element) == CFDictionaryGetTypeID()) {
        changed = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(element));
    } else {
        changed = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
        CFDictionarySetValue(changed, kDeliveryIDKey, element);
    }
    CFOwned date(CFDateCreate(nullptr, at));
    CFDictionarySetValue(changed, key, date.get());
    return CFOwned(changed);
}

bool RecordConfirmation(const std::string &path, CFAbsoluteTime at, std::string *error) {
    Scope scope = ScopeFor(false);
    CFOwned record;
    if (!CopyDeliveryRecord(scope, &record, error)) return false;
    if (!record) return true;
    auto elements = static_cast<CFArrayRef>(record.get());
    CFOwned changed;
    std::string text;
    for (CFIndex i = 0; i < CFArrayGetCount(elements); i++) {
        CFTypeRef element = CFArrayGetValueAtIndex(elements, i);
        if (CFGetTypeID(element) != CFDictionaryGetTypeID()) continue;
        auto dictionary = static_cast<CFDictionaryRef>(element);
        if (!TextIs(CFDictionaryGetValue(dictionary, kLoginItemPathKey), path, &text) ||
            CFDictionaryContainsKey(dictionary, kRecordConfirmedKey) ||
            CFDictionaryContainsKey(dictionary, kRecordWithdrawnKey)) {
            continue;
        }
        if (!changed) changed.reset(CFArrayCreateMutableCopy(nullptr, 0, elements));
        CFOwned confirmed = RecordWithTime(element, kRecordConfirmedKey, at);
        CFArraySetValueAtIndex(static_cast<CFMutableArrayRef>(const_cast<void *>(changed.get())), i,
                               confirmed.get());
    }
    if (changed) CFPreferencesSetValue(kDeliveredKey, changed.get(), kLoginItemsDomain, scope.user, scope.host);
    return true;
}
