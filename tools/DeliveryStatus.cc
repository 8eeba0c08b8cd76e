#include "DeliveryStatus.h"

#include "DeliveryRecord.h"
#include "LoginItemsNames.h"

namespace {

bool ListsPath(const CFOwned &list, const std::string &path) {
    CFOwned wanted(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    CFIndex count = list ? CFArrayGetCount(static_cast<CFArrayRef>(list.get())) : 0;
    for (CFIndex i = 0; wanted && i < count; i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) continue;
        CFTypeRef stored = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey);
        if (stored != nullptr && CFEqual(stored, wanted.get())) return true;
    }
    return false;
}

}  // namespace

const char *UserStateName(UserState state) {
    switch (state) {
        case UserState::kNotDelivered: return "not delivered";
        case UserState::kDelivered: return "delivered";
        case UserState::kConfirmed: return "confirmed";
        case UserState::kWithdrawn: return "withdrawn";
        case UserState::kUnreadable: break;
    }
    return "unreadable";
}

UserStatus StatusOf(const EachUserEntry &entry, DeliveryState state, const LoginUser &user,
                    const UserFiles &files) {
    UserStatus status{user.name, user.uid, UserState::kUnreadable, std::nullopt, files.reason};
    if (!files.readable) return status;
    status.reason.clear();
    DeliveryRecord record;
    if (FindDeliveryRecord(static_cast<CFArrayRef>(files.record.get()), entry.id, &record) < 0) {
        status.state = UserState::kNotDelivered;
    } else if (record.confirmed) {
        status.state = UserState::kConfirmed;
        status.at = record.confirmed;
    } else if (record.withdrawn) {
        status.state = UserState::kWithdrawn;
        status.at = record.withdrawn;
    } else if (state != DeliveryState::kCurrent) {
        status.state = UserState::kWithdrawn;
    } else if (record.path.empty() && !record.delivered) {
        status.state = ListsPath(files.list, entry.path) ? UserState::kDelivered : UserState::kConfirmed;
    } else {
        status.state = UserState::kDelivered;
        status.at = record.delivered;
    }
    return status;
}
