// GDK events as the EventRecords a modal filter expects.
#ifndef LOGINNOTICE_EVENTTRANSLATION_H
#define LOGINNOTICE_EVENTTRANSLATION_H

#include <Carbon/Carbon.h>
#include <gdk/gdk.h>

#include <set>

// The character code of a key: 13 for Return, 3 for keypad Enter, else the
// key's character when it is in Latin-1, else 0. (Truncating a larger code
// point could turn it into 13 or 3 and confirm the alert by accident.)
UInt8 CarbonCharCodeForKeyval(guint keyval);

EventModifiers CarbonModifiersForState(GdkModifierType state);

// Tells a repeated press of a key still held (autoKey) from a fresh press.
// X delivers auto-repeat as presses without releases in between.
class KeyRepeatTracker {
public:
    // True when the key was already down.
    bool Press(guint16 keycode) { return !held_.insert(keycode).second; }
    void Release(guint16 keycode) { held_.erase(keycode); }

private:
    std::set<guint16> held_;
};

// What tells that the window became active or inactive: the keyboard focus
// under X11; under Wayland the toplevel's focused state, which the
// compositor sets also in a session without a keyboard, where keyboard
// focus never comes.
enum class ActivationSource { kKeyboardFocus, kToplevelState };

// Fills *record for key presses and releases, mouse button presses and
// releases, and activation changes of the window as source tells them;
// false for every other event.
bool CarbonTranslateEvent(const GdkEvent *event, KeyRepeatTracker *keys, EventRecord *record,
                          ActivationSource source = ActivationSource::kKeyboardFocus);

// An updateEvt for a drawing of the window.
EventRecord CarbonUpdateEvent();

#endif
