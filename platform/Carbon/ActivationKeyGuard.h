// Keeps keys meant for another window from acting on a window that has just
// become active: typing goes on for a moment after a window takes the focus,
// and a key held down then keeps repeating into the new window.
#ifndef LOGINNOTICE_ACTIVATIONKEYGUARD_H
#define LOGINNOTICE_ACTIVATIONKEYGUARD_H

#include <Carbon/Carbon.h>
#include <glib.h>

#include <set>
#include <vector>

class ActivationKeyGuard {
public:
    // How long after activation a fresh press is still taken as typing that
    // began elsewhere.
    static constexpr gint64 kSettleMilliseconds = 600;

    // The window became active at nowMs, with the keys in held (hardware
    // codes) already down; or it became inactive.
    void Activate(gint64 nowMs, const std::vector<guint16> &held);
    void Deactivate();

    // Whether a key event (keyDown, autoKey or keyUp of keycode) at nowMs
    // may act on the window. Only a press made while the window was active
    // and settled, and its repeats and release, may.
    [[nodiscard]] bool Admit(EventKind what, guint16 keycode, gint64 nowMs);

private:
    bool active_ = false;
    gint64 activeSince_ = 0;
    std::set<guint16> admitted_;  // pressed down here, not yet released
    std::set<guint16> withheld_;  // down from before, or pressed too soon
};

#endif
