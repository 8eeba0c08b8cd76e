/*
 * Turns GDK key, button and activation events into EventRecords, and makes the update records sent
 * for drawing. CarbonTranslateEvent does the sorting, with the helpers for characters and
 * modifiers. Its only memory of earlier events is the caller's KeyRepeatTracker, which therefore
 * has to see presses and releases in order. Input records take the event's own time, activation
 * and update records the monotonic clock, both in ticks.
 */
#include "EventTranslation.h"

#include <gdk/gdkkeysyms.h>

namespace {

// Ticks are sixtieths of a second.
UInt32 TicksFromMilliseconds(guint64 ms) { return static_cast<UInt32>(ms * 60 / 1000); }

// The clock counts microseconds: 2,500,000 becomes 2500 ms, then 150 ticks.
UInt32 TicksNow() { return TicksFromMilliseconds(static_cast<guint64>(g_get_monotonic_time()) / 1000); }

}  // namespace

UInt8 CarbonCharCodeForKeyval(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return: return kReturnCharCode;
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return kEnterCharCode;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab: return 9;
        case GDK_KEY_BackSpace: return 8;
        case GDK_KEY_Escape: return 27;
        case GDK_KEY_Delete: return 127;
        default: break;
    }
    guint32 c = gdk_keyval_to_unicode(keyval);
    // A key without a character, such as an arrow, has c = 0 and gives 0. U+00E9 gives 233, but
    // U+20AC is past Latin-1 and gives 0.
    return c < 0x100 ? static_cast<UInt8>(c) : 0;
}

EventModifiers CarbonModifiersForState(GdkModifierType state) {
    EventModifiers m = 0;
    if (state & GDK_SHIFT_MASK) m |= shiftKey;
    if (state & GDK_LOCK_MASK) m |= alphaLock;
    if (state & GDK_CONTROL_MASK) m |= controlKey;
    if (state & GDK_MOD1_MASK) m |= optionKey;
    if (state & (GDK_SUPER_MASK | GDK_META_MASK)) m |= cmdKey;
    return m;
}

// On false the record has still been cleared and may hold a time and position, but what stays 0.
bool CarbonTranslateEvent(const GdkEvent *event, KeyRepeatTracker *keys, EventRecord *record,
                          ActivationSource source) {
    *record = EventRecord{};
    record->when = TicksFromMilliseconds(gdk_event_get_time(event));
    gdouble x = 0, y = 0;
    if (gdk_event_get_root_coords(event, &x, &y)) {
        record->where.h = static_cast<short>(x);
        record->where.v = static_cast<short>(y);
    }
    switch (event->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE: {
            const GdkEventKey &key = event->key;
            if (event->type == GDK_KEY_PRESS) {
                record->what = keys->Press(key.hardware_keycode) ? autoKey : keyDown;
            } else {
                keys->Release(key.hardware_keycode);
                record->what = keyUp;
            }
            // The key code sits above the character: code 36 with Return gives 0x240D.
            record->message = static_cast<UInt32>((key.hardware_keycode & 0xFF) << 8) |
                              CarbonCharCodeForKeyval(key.keyval);
            record->modifiers = CarbonModifiersForState(static_cast<GdkModifierType>(key.state));
            return true;
        }
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            record->what = event->type == GDK_BUTTON_PRESS ? mouseDown : mouseUp;
            record->modifiers = CarbonModifiersForState(static_cast<GdkModifierType>(event->button.state));
            return true;
        case GDK_FOCUS_CHANGE:
            if (source != ActivationSource::kKeyboardFocus) return false;
            record->what = activateEvt;
            // Focus events carry no time, so the value set at the top is 0 and is replaced here.
            record->when = TicksNow();
            record->modifiers = event->focus_change.in ? activeFlag : 0;
            return true;
        case GDK_WINDOW_STATE:
            // Window state events also tell of maximizing and the like; only a change of the
            // focused bit counts.
            if (source != ActivationSource::kToplevelState ||
                !(event->window_state.changed_mask & GDK_WINDOW_STATE_FOCUSED)) {
                return false;
            }
            record->what = activateEvt;
            record->when = TicksNow();
            record->modifiers = (event->window_state.new_window_state & GDK_WINDOW_STATE_FOCUSED) ? activeFlag : 0;
            return true;
        default:
            return false;
    }
}

EventRecord CarbonUpdateEvent() {
    EventRecord record{};
    record.what = updateEvt;
    record.when = TicksNow();
    return record;
}
