// LoginNotice: shows its notice once, then takes itself out of the current
// user's login items.
#include <Carbon/Carbon.h>

#include <cstdio>
#include <string>

#include "AttentionAlert.h"
#include "LeaveLoginItems.h"
#include "MessageLocale.h"
#include "StandardDescriptors.h"

namespace {

// Confirmed, but the notice's entries are still in the list: it comes back
// at the next login. Not the low byte of any Carbon status.
constexpr int kExitEntriesLeft = 2;

}  // namespace

int main(int, char *[], char *[]) {
    if (OpenClosedStandardDescriptors() == 0) {
        std::fputs("LoginNotice: cannot open /dev/null for a closed standard input, output or error\n", stderr);
        return 1;
    }
    FollowMessageLocale();

    // Without the nib there is nothing to install or dispose of; its status
    // is still the exit status, and the notice still runs.
    IBNibRef nib = nullptr;
    OSStatus status = CreateNibReference(CFSTR("Regmain"), &nib);
    if (status == noErr) {
        status = SetMenuBarFromNib(nib, CFSTR("MenuBar"));
        DisposeNibReference(nib);
    }

    OSStatus alertStatus = RunAttentionAlert();
    if (alertStatus != noErr) {
        // The user never saw the notice, so the login items stay and it
        // comes back at the next login.
        if (alertStatus == kCarbonNoDisplayErr) {
            std::fprintf(stderr, "LoginNotice: no display could be opened; the login items are left as they were\n");
        } else {
            std::fprintf(stderr, "LoginNotice: the notice could not be shown (error %d); the login items are left as they were\n",
                         static_cast<int>(alertStatus));
        }
        return alertStatus;
    }

    std::string error;
    if (!LeaveLoginItems(&error)) {
        std::fprintf(stderr, "LoginNotice: %s\n", error.c_str());
        return kExitEntriesLeft;
    }
    return status;
}
