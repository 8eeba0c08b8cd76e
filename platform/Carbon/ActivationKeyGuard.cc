#include "ActivationKeyGuard.h"

void ActivationKeyGuard::Activate(gint64 nowMs, const std::vector<guint16> &held) {
    // A repeated report of the same activation starts no new moment.
    if (!active_) activeSince_ = nowMs;
    active_ = true;
    withheld_.insert(held.begin(), held.end());
}

void ActivationKeyGuard::Deactivate() {
    active_ = false;
    // Whatever is down now was pressed for this window or goes elsewhere;
    // either way its release belongs to another window.
    admitted_.clear();
    withheld_.clear();
}

bool ActivationKeyGuard::Admit(EventKind what, guint16 keycode, gint64 nowMs) {
    switch (what) {
        case keyDown:
        case autoKey:
            if (admitted_.count(keycode) != 0) return true;
            // A press of a key already withheld is its repeat, whatever the
            // translation called it: X repeats a held key into the window
            // that has the focus now.
            if (withheld_.count(keycode) == 0 && what == keyDown && active_ &&
                nowMs - activeSince_ >= kSettleMilliseconds) {
                admitted_.insert(keycode);
                return true;
            }
            withheld_.insert(keycode);
            return false;
        case keyUp:
            withheld_.erase(keycode);
            return admitted_.erase(keycode) != 0;
        default:
            return true;
    }
}
