// The Notification Manager: installed requests are kept in a list; the
// attention they ask for is shown on the application's window (the urgency
// hint under X11, xdg-activation under Wayland: CarbonUpdateAttention).
#include "CarbonApp.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<NMRecPtr> gInstalled;

}  // namespace

bool CarbonAttentionRequested() {
    return std::any_of(gInstalled.begin(), gInstalled.end(), [](NMRecPtr r) { return r->nmMark != 0; });
}

extern "C" {

OSStatus NMInstall(NMRecPtr nmReqPtr) {
    if (nmReqPtr == nullptr) return paramErr;
    if (std::find(gInstalled.begin(), gInstalled.end(), nmReqPtr) == gInstalled.end()) {
        gInstalled.push_back(nmReqPtr);
    }
    CarbonUpdateAttention();
    return noErr;
}

OSStatus NMRemove(NMRecPtr nmReqPtr) {
    if (nmReqPtr == nullptr) return paramErr;
    gInstalled.erase(std::remove(gInstalled.begin(), gInstalled.end(), nmReqPtr), gInstalled.end());
    CarbonUpdateAttention();
    return noErr;
}

Boolean _NMGetAttentionRequested(void) { return CarbonAttentionRequested(); }

}  // extern "C"
