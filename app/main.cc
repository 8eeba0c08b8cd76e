// LoginNotice: shows its notice once, then takes itself out of the current
// user's login items.
#include <Carbon/Carbon.h>

#include <cstdio>
#include <string>

#include "AttentionAlert.h"
#include "LeaveLoginItems.h"
#include "MessageLocale.h"
#include "NoticeArguments.h"
#include "NoticeText.h"
#include "StandardDescriptors.h"

namespace {

// The program's own statuses; none is the low byte of any Carbon status.
// An argument it does not know: nothing shown, no list touched.
constexpr int kExitUsage = 2;
// Confirmed, but the notice's entries are still in the list: it comes back
// at the next login.
constexpr int kExitEntriesLeft = 3;
// The bundle has no text to show: nothing shown, the entries kept.
constexpr int kExitNoText = 4;

const char kUsage[] =
    "Usage: loginnotice [--preview | --help | --version]\n"
    "Shows the bundle's notice once, then removes the bundle's entries from\n"
    "your login items.\n"
    "\n"
    "      --preview   show the notice and leave the login items as they are\n"
    "  -h, --help      print this help and exit\n"
    "      --version   print the version and exit\n";

}  // namespace

int main(int argc, char *argv[], char *[]) {
    if (OpenClosedStandardDescriptors() == 0) {
        std::fputs("LoginNotice: cannot open /dev/null for a closed standard input, output or error\n", stderr);
        return 1;
    }
    NoticeMode mode = NoticeMode::kNotice;
    std::string error;
    if (!ParseNoticeArguments(argc, argv, &mode, &error)) {
        std::fprintf(stderr, "LoginNotice: %s (see --help); nothing is shown\n", error.c_str());
        return kExitUsage;
    }
    if (mode == NoticeMode::kHelp) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (mode == NoticeMode::kVersion) {
        std::puts("loginnotice " LOGINNOTICE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    FollowMessageLocale();
    if (!CheckNoticeText(&error)) {
        std::fprintf(stderr, "LoginNotice: %s\n", error.c_str());
        return kExitNoText;
    }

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

    if (mode == NoticeMode::kPreview) return status;
    if (!LeaveLoginItems(&error)) {
        std::fprintf(stderr, "LoginNotice: %s\n", error.c_str());
        return kExitEntriesLeft;
    }
    return status;
}
