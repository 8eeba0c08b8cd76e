// The alert's filter and the attention request it keeps, as sequences of
// events from a fresh alert: what the filter answers, which item it reports,
// and the state of the request (the global and the stand-in's urgency).
#include <Carbon/Carbon.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AttentionAlert.h"

namespace {

// Differs from the OK item the filter reports, so a write to the item shows as a change.
constexpr DialogItemIndex kUntouched = -7;

EventRecord Event(EventKind what, UInt32 message = 0, EventModifiers modifiers = 0) {
    EventRecord e{};
    e.what = what;
    e.message = message;
    e.modifiers = modifiers;
    return e;
}
EventRecord Key(EventKind what, UInt8 charCode, UInt8 keyCode = 0x24) {
    // The character code fills the low byte and the key code the next: Return with key code 0x24
    // gives 0x240D.
    return Event(what, static_cast<UInt32>(keyCode) << 8 | charCode);
}
EventRecord Update() { return Event(updateEvt); }
// Activation and deactivation share one event kind; the activeFlag bit tells them apart.
EventRecord Activate() { return Event(activateEvt, 0, activeFlag); }
// Other modifier bits do not make a deactivation an activation.
EventRecord Deactivate() { return Event(activateEvt, 0, shiftKey | cmdKey); }

// One event and what must hold right after it. State carries over between the steps of a sequence,
// so the last two fields give the state reached so far, not what this event changed.
struct Step {
    EventRecord event;
    bool handled;
    DialogItemIndex item;  // kUntouched: the filter must not write it
    bool installed;
    // Stays true once an activation has been seen, even after the alert is deactivated again.
    bool activated;
};

struct Sequence {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    std::vector<Step> steps;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside Sequence;
// otherwise a failure prints raw bytes.
void PrintTo(const Sequence &s, std::ostream *os) { *os << s.name; }

// Return (13) and Enter (3) confirm; 0x8D is 13 with the top bit set and must not. A drawing
// installs the request only while no activation has been seen, but a deactivation installs it even
// afterwards: in SwitchingAwayAndBack the two flags go from true, false at the first drawing to
// false, true on activation and true, true on leaving.
const Sequence kSequences[] = {
    {"ReturnConfirms", {{Key(keyDown, 13), true, kAlertStdAlertOKButton, false, false}}},
    {"EnterConfirms", {{Key(keyDown, 3), true, kAlertStdAlertOKButton, false, false}}},
    {"AutoRepeatedReturnConfirms", {{Key(autoKey, 13), true, kAlertStdAlertOKButton, false, false}}},
    {"AutoRepeatedEnterConfirms", {{Key(autoKey, 3), true, kAlertStdAlertOKButton, false, false}}},
    {"OnlyTheCharacterCodeCounts", {{Key(keyDown, 13, 0xFF), true, kAlertStdAlertOKButton, false, false},
                                    {Key(keyDown, 'a', 13), false, kUntouched, false, false}}},
    {"OtherKeysLeftToThePlatform",
     {{Key(keyDown, 'a'), false, kUntouched, false, false},
      {Key(keyDown, 27), false, kUntouched, false, false},
      {Key(autoKey, 0), false, kUntouched, false, false},
      {Key(keyDown, 0x8D), false, kUntouched, false, false}}},
    {"ReleasingReturnDoesNothing", {{Key(keyUp, 13), false, kUntouched, false, false}}},
    {"FirstDrawingInstalls", {{Update(), false, kUntouched, true, false}}},
    {"RepeatedDrawingsKeepOneRequest",
     {{Update(), false, kUntouched, true, false}, {Update(), false, kUntouched, true, false},
      {Update(), false, kUntouched, true, false}}},
    {"ActiveBeforeFirstDrawingNeverInstalls",
     {{Activate(), false, kUntouched, false, true}, {Update(), false, kUntouched, false, true},
      {Update(), false, kUntouched, false, true}}},
    {"ActivationWithdrawsForGood",
     {{Update(), false, kUntouched, true, false}, {Activate(), false, kUntouched, false, true},
      {Update(), false, kUntouched, false, true}}},
    {"SwitchingAwayAndBack",
     {{Update(), false, kUntouched, true, false}, {Activate(), false, kUntouched, false, true},
      {Deactivate(), false, kUntouched, true, true}, {Update(), false, kUntouched, true, true},
      {Activate(), false, kUntouched, false, true}, {Deactivate(), false, kUntouched, true, true},
      {Activate(), false, kUntouched, false, true}}},
    {"DeactivationBeforeAnyDrawingInstalls",
     {{Deactivate(), false, kUntouched, true, false}, {Deactivate(), false, kUntouched, true, false},
      {Activate(), false, kUntouched, false, true}}},
    {"KeysLeaveTheRequestAlone",
     {{Update(), false, kUntouched, true, false}, {Key(keyDown, 'a'), false, kUntouched, true, false},
      {Key(keyDown, 13), true, kAlertStdAlertOKButton, true, false}}},
    {"OtherEventsIgnored",
     {{Event(nullEvent), false, kUntouched, false, false}, {Event(mouseDown), false, kUntouched, false, false},
      {Event(mouseUp, 13), false, kUntouched, false, false}, {Event(15, 13), false, kUntouched, false, false}}},
};

// The filter keeps its state in globals, so without this reset a sequence would start from
// whatever the one before it left.
class AttentionFilterTest : public ::testing::TestWithParam<Sequence> {
protected:
    // The state RunAttentionAlert starts every alert with.
    void SetUp() override {
        // Withdrawn before the record is overwritten, since the manager was handed its address.
        NMRemove(&gAttentionRequest);
        gAttentionRequest = NMRec{};
        gAttentionRequest.qType = nmType;
        // With a mark of 0 the request would install but ask for nothing, and the urgency check
        // would fail.
        gAttentionRequest.nmMark = 1;
        gAttentionInstalled = false;
        gUserActivated = false;
    }
    // Some sequences end with the request still installed, which would spoil the checks in
    // NotificationManager that nothing is asked for.
    void TearDown() override { NMRemove(&gAttentionRequest); }
};

TEST_P(AttentionFilterTest, FollowsTheStateTable) {
    int n = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        EventRecord event = step.event;
        // Set afresh for each step, so an item written earlier cannot pass for this step's answer.
        DialogItemIndex item = kUntouched;
        EXPECT_EQ(AttentionAlertFilter(nullptr, &event, &item) != 0, step.handled);
        EXPECT_EQ(item, step.item);
        EXPECT_EQ(gAttentionInstalled != 0, step.installed);
        EXPECT_EQ(_NMGetAttentionRequested() != 0, step.installed) << "the stand-in disagrees with the global";
        EXPECT_EQ(gUserActivated != 0, step.activated);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, AttentionFilterTest, ::testing::ValuesIn(kSequences),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NotificationManager, RequestsWithoutMarkAskForNothing) {
    NMRec quiet{};
    quiet.qType = nmType;
    quiet.nmMark = 0;
    NMRec marked{};
    marked.qType = nmType;
    marked.nmMark = 1;
    EXPECT_EQ(NMInstall(&quiet), noErr);
    EXPECT_FALSE(_NMGetAttentionRequested());
    EXPECT_EQ(NMInstall(&marked), noErr);
    EXPECT_EQ(NMInstall(&marked), noErr);
    EXPECT_TRUE(_NMGetAttentionRequested());
    EXPECT_EQ(NMRemove(&marked), noErr);  // one removal withdraws it, however often installed
    // The quiet request is still installed here, so it is the mark that counts, not the presence
    // of a request.
    EXPECT_FALSE(_NMGetAttentionRequested());
    EXPECT_EQ(NMRemove(&marked), noErr);
    // Both records are locals, so they have to be withdrawn before the test returns.
    EXPECT_EQ(NMRemove(&quiet), noErr);
    EXPECT_EQ(NMInstall(nullptr), paramErr);
    EXPECT_EQ(NMRemove(nullptr), paramErr);
}

}  // namespace
