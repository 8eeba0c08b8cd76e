// A short run through the store: append, read back, remove.
#include "LoginItems.h"

#include <cstdio>

int main() {
    UserScope user = kCFPreferencesCurrentUser;
    LoginItemsAppend(user, "/opt/Example/Example.app", 0);
    LoginItemsAppend(user, "/usr/lib/loginnotice/LoginNotice.app", 1);
    char buffer[kLoginItemBufferSize];
    for (int i = 0; i < LoginItemsCount(user); i++) {
        if (LoginItemsGetProperty(user, kLoginItemPathProperty, i, buffer, sizeof buffer) != 0) return 1;
        std::printf("%d: %s", i, buffer);
        // The flag overwrites the path in the same buffer, so the path has to be printed before
        // this read.
        if (LoginItemsGetProperty(user, kLoginItemHiddenProperty, i, buffer, sizeof buffer) != 0) return 1;
        std::printf(" (hide: %s)\n", buffer);
    }
    // Appending adds at the end, so index 0 is the first path above only when the list was empty
    // before the run.
    int removed = LoginItemsRemoveAt(user, 0);
    std::printf("removed entry 0: %s; %d left\n", removed ? "yes" : "no", LoginItemsCount(user));
    return removed ? 0 : 1;
}
