#include "RemoveLoginItemsWithPath.h"

#include "LoginItemsNames.h"

#include <cstring>

extern "C" int RemoveLoginItemsWithPath(UserScope user, const char *path) {
    if (path == nullptr) return 0;
    // Held over the whole pass: the indices below are right only while no
    // other process removes or inserts entries in front of them.
    CFStringRef host = LoginItemsHostFor(user);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, user, host)) return 0;
    // The counters are as wide as an index: 16-bit ones would wrap past
    // 32,767 entries and leave matching entries behind.
    CFIndex count = LoginItemsCount(user);
    CFIndex removed = 0;
    int last = 0;
    char buffer[kLoginItemBufferSize];
    for (CFIndex position = 0; position < count; position++) {
        // Each removal moved the entries behind it down by one.
        CFIndex index = position - removed;
        if (LoginItemsGetProperty(user, kLoginItemPathProperty, index, buffer, sizeof buffer) != 0) continue;
        if (std::strcmp(buffer, path) != 0) continue;
        last = LoginItemsRemoveAt(user, index);
        if (last == 1) removed++;
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, user, host);
    return removed > 0 ? 1 : last;
}
