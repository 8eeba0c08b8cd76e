// How the stand-in turns GDK key and focus events into EventRecords, and
// where it puts an alert; no display needed.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ActivationKeyGuard.h"
#include "AlertPlacement.h"
#include "EventTranslation.h"

namespace {

// Return and keypad Enter must stay apart, as 13 and 3, while keys that type nothing, such as F1
// or Shift, give 0. The 0xE9 expected for eacute is its Latin-1 code, so the codes above ASCII
// follow Latin-1 and not Mac Roman.
TEST(CarbonEvents, CharacterCodes) {
    const struct {
        guint keyval;
        UInt8 expected;
    } cases[] = {
        {GDK_KEY_Return, 13},  {GDK_KEY_KP_Enter, 3},  {GDK_KEY_ISO_Enter, 3}, {GDK_KEY_a, 'a'},
        {GDK_KEY_A, 'A'},      {GDK_KEY_space, ' '},   {GDK_KEY_Escape, 27},   {GDK_KEY_Tab, 9},
        {GDK_KEY_eacute, 0xE9}, {GDK_KEY_F1, 0},       {GDK_KEY_Shift_L, 0},
        // Code points above Latin-1 give 0, never their low byte: U+010D
        // would otherwise read as Return, U+0403 as Enter.
        {GDK_KEY_ccaron, 0},   {GDK_KEY_Macedonia_GJE, 0}, {GDK_KEY_EuroSign, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(CarbonCharCodeForKeyval(c.keyval), c.expected) << gdk_keyval_name(c.keyval);
}

// Covers the empty state, single bits and combined bits: GDK's MOD1 maps to optionKey and SUPER to
// cmdKey, and each bit has to survive being set together with another.
TEST(CarbonEvents, Modifiers) {
    EXPECT_EQ(CarbonModifiersForState(static_cast<GdkModifierType>(0)), 0);
    EXPECT_EQ(CarbonModifiersForState(GDK_SHIFT_MASK), shiftKey);
    EXPECT_EQ(CarbonModifiersForState(static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK)),
              controlKey | optionKey);
    EXPECT_EQ(CarbonModifiersForState(static_cast<GdkModifierType>(GDK_SUPER_MASK | GDK_LOCK_MASK)), cmdKey | alphaLock);
    // No key modifier ever sets activeFlag.
    EXPECT_EQ(CarbonModifiersForState(static_cast<GdkModifierType>(~0u)) & activeFlag, 0);
}

// Frees the event at the end of the scope, so a failed expectation cannot leak it. gdk_event_new
// zeroes the event, so a test sets only the fields it cares about, in the union member that
// matches the type it passed.
struct OwnedEvent {
    explicit OwnedEvent(GdkEventType type) : event(gdk_event_new(type)) {}
    ~OwnedEvent() { gdk_event_free(event); }
    GdkEvent *event;
};

// The record is worth reading only when *translated comes back true; the motion event below drops
// it. The activation source is left at its default, under which focus changes are translated.
EventRecord Translate(GdkEvent *event, KeyRepeatTracker *keys, bool *translated) {
    EventRecord record;
    *translated = CarbonTranslateEvent(event, keys, &record);
    return record;
}

TEST(CarbonEvents, KeyPressesRepeatsAndReleases) {
    // One tracker serves the whole sequence, because whether a press is a repeat depends on the
    // presses and releases before it. The steps below cannot be reordered.
    KeyRepeatTracker keys;
    auto key = [&](GdkEventType type, guint keyval, guint16 keycode) {
        OwnedEvent e(type);
        e.event->key.keyval = keyval;
        e.event->key.hardware_keycode = keycode;
        bool translated;
        EventRecord r = Translate(e.event, &keys, &translated);
        EXPECT_TRUE(translated);
        return r;
    };
    EventRecord r = key(GDK_KEY_PRESS, GDK_KEY_Return, 36);
    EXPECT_EQ(r.what, keyDown);
    // The key code sits in the second byte and the character code in the low one: 36 << 8 is 9216,
    // plus 13 gives 9229.
    EXPECT_EQ(r.message, (36u << 8) | 13u);
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_Return, 36).what, autoKey);  // held: X repeats the press
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_KP_Enter, 104).what, keyDown);  // another key is a fresh press
    // Return has not been released since its first press, so it is still a repeat although Enter
    // was pressed in between. Remembering only the latest key would fail here.
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_Return, 36).what, autoKey);
    EXPECT_EQ(key(GDK_KEY_RELEASE, GDK_KEY_Return, 36).what, keyUp);
    // The release above ended the hold, so the same key counts as a fresh press again.
    r = key(GDK_KEY_PRESS, GDK_KEY_Return, 36);
    EXPECT_EQ(r.what, keyDown);
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_KP_Enter, 104).message & charCodeMask, 3u);
}

TEST(CarbonEvents, FocusBecomesActivation) {
    KeyRepeatTracker keys;
    bool translated;
    OwnedEvent in(GDK_FOCUS_CHANGE);
    in.event->focus_change.in = TRUE;
    EventRecord r = Translate(in.event, &keys, &translated);
    EXPECT_TRUE(translated);
    EXPECT_EQ(r.what, activateEvt);
    EXPECT_EQ(r.modifiers & activeFlag, activeFlag);
    OwnedEvent out(GDK_FOCUS_CHANGE);
    out.event->focus_change.in = FALSE;
    r = Translate(out.event, &keys, &translated);
    EXPECT_EQ(r.what, activateEvt);
    // Gaining and losing focus both arrive as activateEvt; only activeFlag tells them apart.
    EXPECT_EQ(r.modifiers & activeFlag, 0);

    OwnedEvent motion(GDK_MOTION_NOTIFY);
    Translate(motion.event, &keys, &translated);
    EXPECT_FALSE(translated);
    EXPECT_EQ(CarbonUpdateEvent().what, updateEvt);
}

// Each session type reads activation from one source only: under X11 GDK
// reports a window focused for good when the window manager does not
// track it, and under Wayland keyboard focus never comes without a
// keyboard.
TEST(CarbonEvents, ActivationComesFromOneSourcePerSessionType) {
    struct Event {
        const char *name;
        GdkEventType type;
        // For a focus change this is the event's own flag; for a window state event it says
        // whether the changed bit is set afterwards.
        bool in;                           // focus in, or focused after the change
        GdkWindowState changed = GDK_WINDOW_STATE_FOCUSED;
    };
    const Event kEvents[] = {
        {"focus in", GDK_FOCUS_CHANGE, true},
        {"focus out", GDK_FOCUS_CHANGE, false},
        {"toplevel focused", GDK_WINDOW_STATE, true},
        {"toplevel unfocused", GDK_WINDOW_STATE, false},
        {"toplevel maximized", GDK_WINDOW_STATE, true, GDK_WINDOW_STATE_MAXIMIZED},
    };
    const struct {
        ActivationSource source;
        const char *name;
        // Matched to kEvents by index, so a new event needs a new column here in the same
        // position.
        bool translated[5];  // per event above
    } kSources[] = {
        {ActivationSource::kKeyboardFocus, "keyboard focus", {true, true, false, false, false}},
        {ActivationSource::kToplevelState, "toplevel state", {false, false, true, true, false}},
    };
    for (const auto &source : kSources) {
        for (size_t i = 0; i < std::size(kEvents); ++i) {
            const Event &e = kEvents[i];
            OwnedEvent event(e.type);
            // GdkEvent is a union, so only the member belonging to the event's type may be filled
            // in.
            if (e.type == GDK_FOCUS_CHANGE) {
                event.event->focus_change.in = e.in;
            } else {
                // The maximized case changes a bit other than FOCUSED, and must not pass for an
                // activation under either source.
                event.event->window_state.changed_mask = e.changed;
                event.event->window_state.new_window_state =
                    e.in ? static_cast<GdkWindowState>(e.changed) : static_cast<GdkWindowState>(0);
            }
            // A fresh tracker for each pair keeps one combination from affecting the next.
            KeyRepeatTracker keys;
            EventRecord r;
            bool translated = CarbonTranslateEvent(event.event, &keys, &r, source.source);
            EXPECT_EQ(translated, source.translated[i]) << source.name << ": " << e.name;
            if (translated) {
                EXPECT_EQ(r.what, activateEvt) << source.name << ": " << e.name;
                EXPECT_EQ(r.modifiers & activeFlag, e.in ? activeFlag : 0) << source.name << ": " << e.name;
            }
        }
    }
}

// Spare width is halved; spare height is cut in three for the alert position and in two for the
// centred one. With 768 - 168 = 600 to spare, y is 200 or 300. The area's own origin is added: 30
// + (994 - 400) / 3 = 228. An alert larger than the area starts at its corner instead of at
// negative coordinates.
TEST(CarbonAlertPlacement, ThirdAboveTwoThirdsBelow) {
    const struct {
        GdkRectangle area;
        int width, height;
        UInt16 position;
        int x, y;
    } cases[] = {
        {{0, 0, 1024, 768}, 400, 168, kWindowAlertPositionMainScreen, 312, 200},
        {{0, 0, 1024, 768}, 400, 168, kWindowCenterMainScreen, 312, 300},
        {{1920, 30, 1280, 994}, 600, 400, kWindowAlertPositionMainScreen, 2260, 228},
        {{0, 0, 640, 480}, 800, 600, kWindowAlertPositionMainScreen, 0, 0},
    };
    for (const auto &c : cases) {
        GdkPoint p = CarbonAlertOrigin(c.area, c.width, c.height, c.position);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

// Which key events the guard lets act on the alert, as sequences with the
// time (ms) each event is handled at. Return is keycode 36, Enter 104.
struct GuardStep {
    // Key steps use what, keycode and admitted; held matters only to kActivate, and kDeactivate
    // passes nothing on, not even its time.
    enum Kind { kActivate, kDeactivate, kKey } kind;
    gint64 at;
    EventKind what = nullEvent;
    guint16 keycode = 0;
    bool admitted = false;
    // Key codes already down at the moment of activation.
    std::vector<guint16> held = {};
};

struct GuardCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char *name;
    std::vector<GuardStep> steps;
};

GuardStep Activate(gint64 at, std::vector<guint16> held = {}) {
    return {GuardStep::kActivate, at, nullEvent, 0, false, std::move(held)};
}
GuardStep Deactivate(gint64 at) { return {GuardStep::kDeactivate, at}; }
GuardStep Key(gint64 at, EventKind what, guint16 keycode, bool admitted) {
    return {GuardStep::kKey, at, what, keycode, admitted};
}

// The moment lasts 600 ms: after activation at 1000, a press at 1599 is refused and one at 1600
// admitted. A refused or already held key stays refused until its release, even past the moment:
// key 104, refused at 1599, is refused again at 1701 and admitted at 1760, after its release at
// 1750. A repeated activation at 1500 does not move the limit to 2100, but deactivating and
// activating at 3000 does start a new one, ending at 3600.
const GuardCase kGuardCases[] = {
    {"PressBeforeActivationReleasedAfter",
     {Key(0, keyDown, 36, false), Activate(100), Key(150, keyUp, 36, false), Key(900, keyDown, 36, true)}},
    {"HeldAtActivationRepeatsAndReleases",
     {Activate(1000, {36}), Key(1700, autoKey, 36, false), Key(1740, keyDown, 36, false),
      Key(1780, keyUp, 36, false), Key(1800, keyDown, 36, true)}},
    {"PressWithinTheMomentAndItsRepeats",
     {Activate(1000), Key(1000, keyDown, 36, false), Key(1599, keyDown, 104, false),
      Key(1700, autoKey, 36, false), Key(1701, keyDown, 104, false), Key(1750, keyUp, 36, false),
      Key(1750, keyUp, 104, false), Key(1760, keyDown, 104, true)}},
    {"PressAfterTheMoment",
     {Activate(1000), Key(1600, keyDown, 36, true), Key(1640, autoKey, 36, true), Key(1700, keyUp, 36, true)}},
    {"RepeatOrReleaseWithoutAPressSeenWhileActive",
     {Activate(1000), Key(2000, autoKey, 36, false), Key(2040, keyUp, 36, false), Key(2100, keyUp, 104, false)}},
    {"NothingWhileInactive", {Key(5000, keyDown, 36, false), Key(5001, keyUp, 36, false)}},
    {"SecondActivationReportStartsNoNewMoment",
     {Activate(1000), Activate(1500), Key(1600, keyDown, 36, true)}},
    {"SwitchingAwayAndBackStartsANewMoment",
     {Activate(1000), Key(2000, keyDown, 104, true), Deactivate(2100), Key(2150, keyUp, 104, false),
      Activate(3000), Key(3100, keyDown, 36, false), Key(3200, keyUp, 36, false),
      Key(3600, keyDown, 36, true)}},
};

void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

class ActivationKeyGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ActivationKeyGuardTest, AdmitsOnlyKeysPressedOnceSettled) {
    ActivationKeyGuard guard;
    int n = 0;
    for (const GuardStep &step : GetParam().steps) {
        ++n;
        switch (step.kind) {
            case GuardStep::kActivate: guard.Activate(step.at, step.held); break;
            case GuardStep::kDeactivate: guard.Deactivate(); break;
            case GuardStep::kKey:
                // Refused events go through Admit as well, since the guard has to know of a
                // refused press to turn down its later repeats and release.
                EXPECT_EQ(guard.Admit(step.what, step.keycode, step.at), step.admitted) << "step " << n;
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, ActivationKeyGuardTest, ::testing::ValuesIn(kGuardCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Where a later alert stands beside the frames of those already shown, on a
// 1280x800 work area; the alert itself is 400x200, at (440, 200) unless
// told.
TEST(CarbonAlertPlacement, LaterAlertsLeaveTheTitleBarAndEdgeOfOthersInView) {
    const GdkRectangle area{0, 0, 1280, 800};
    const struct {
        const char *name;
        std::vector<GdkRectangle> taken;
        GdkPoint at;
        GdkPoint origin = {440, 200};
    } cases[] = {
        {"alone", {}, {440, 200}},
        {"elsewhere, not overlapping", {{0, 0, 300, 150}, {900, 500, 300, 200}}, {440, 200}},
        {"one of the same size there", {{440, 200, 400, 200}}, {472, 232}},
        {"a few pixels off, as frames differ", {{455, 185, 400, 200}}, {487, 217}},
        {"two in a row", {{472, 232, 400, 200}, {440, 200, 400, 200}}, {504, 264}},
        // The case: the same height, the earlier one narrower and so
        // further right; stepping from the own origin would cover it.
        {"a narrower one further right", {{513, 200, 254, 200}}, {545, 232}},
        {"a wider one further left", {{367, 200, 546, 200}}, {440, 232}},
        {"a taller one above", {{440, 100, 400, 400}}, {472, 200}},
        // Overlapping, but already down and right of it: its edges show.
        {"one up and left of it", {{400, 160, 400, 200}}, {440, 200}},
        // Kept on the area, its button in view, where there is no room.
        {"no room to the right", {{860, 200, 400, 200}}, {880, 232}, {860, 200}},
        {"no room below", {{440, 540, 400, 200}}, {472, 552}, {440, 540}},
    };
    for (const auto &c : cases) {
        GdkPoint at = CarbonAlertStackedOrigin(area, c.origin, 400, 200, c.taken, 32);
        EXPECT_EQ(at.x, c.at.x) << c.name;
        EXPECT_EQ(at.y, c.at.y) << c.name;
    }
}

TEST(CarbonAlertPlacement, ATallOrWideAlertFitsTheWorkAreaWithRoomToStep) {
    const GdkRectangle area{0, 0, 1280, 800};
    const struct {
        const char *name;
        int width, height, fitWidth, fitHeight;
    } cases[] = {
        {"small: as asked", 546, 180, 546, 180},
        // The 14 KB explanation: 628x3968 before it scrolled.
        {"tall", 628, 3968, 628, 800 - 48 - 3 * 32},
        {"wide", 5000, 200, 1280 - 48, 200},
        {"exactly the largest", 1232, 656, 1232, 656},
    };
    for (const auto &c : cases) {
        GdkRectangle fit = CarbonAlertFit(area, c.width, c.height);
        EXPECT_EQ(fit.width, c.fitWidth) << c.name;
        EXPECT_EQ(fit.height, c.fitHeight) << c.name;
    }
}

}  // namespace
