// The all-users list's entries for each user: which entries count, and what
// a delivery writes to the user's own list and its record, over real
// preference files in temporary XDG folders.
#include "AppendEntries.h"
#include "DeliveryTime.h"
#include "EachUserDelivery.h"

#include "LoginItemsNames.h"
#include "PrefsFixture.h"
#include "StoredList.h"
#include "TrustedList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds an all-users entry that is valid for delivery: the mark is a real boolean true, the id is
// text, and the path is set. Cases that need a broken, ended or turned-off entry spell out the
// keys through Entry instead.
std::string Marked(const std::string &path, const std::string &id) {
    return Entry(path, false, "<key>EachUser</key><true/><key>DeliveryID</key><string>" + id + "</string>");
}

// The user's domain: the list's array body and, when given, the record's.
std::string UserDocument(const std::string &list, std::optional<std::string> record = std::nullopt) {
    // The record goes in as raw plist text, so a test can store a value of the wrong type there,
    // as the "record not a list" case does with a bare string. Left out, the DeliveredLoginItems
    // key is missing altogether, which is not the same as an empty array.
    return DomainDocument("<array>\n" + list + "</array>\n" +
                          (record ? "<key>DeliveredLoginItems</key>" + *record + "\n" : ""));
}

// Builds the record in its id-only form, bare strings without path or dates: Ids({"z", "a"}) gives
// an array of the strings z and a. Record below builds the dictionary form, and one array may hold
// both.
std::string Ids(const std::vector<std::string> &ids) {
    std::string body;
    for (const std::string &id : ids) body += "<string>" + id + "</string>";
    return "<array>" + body + "</array>";
}

// Shared by the plain tests and, through DeliveryCases and TakeBackCases, by the table-driven
// ones. Entries sets up the all-users side and Stored reads back the user's side, so a test has
// only to write the user's file and call the delivery functions in between.
class EachUserDeliveryTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        RequireTrustedList(ScopeFor(false));
    }

    // The text values of an array (of dictionaries, under key) stored in
    // the user's domain under name, read afresh from the file.
    std::vector<std::string> Stored(CFStringRef name, CFStringRef textKey) {
        ResetService();
        std::vector<std::string> texts;
        CFOwned value(CFPreferencesCopyValue(name, kLoginItemsDomain, kCFPreferencesCurrentUser,
                                             kCFPreferencesAnyHost));
        // A key that is missing from the domain gives a null value and so an empty result, the
        // same as an empty array. Cases that expect {} therefore do not tell the two apart.
        for (CFIndex i = 0; value && i < CFArrayGetCount(static_cast<CFArrayRef>(value.get())); i++) {
            // The key is chosen afresh for each item because one record may mix both forms: with
            // the string a followed by a dictionary for b, the first is read as it stands and the
            // second through kDeliveryIDKey, giving {"a", "b"}.
            CFStringRef key = textKey;
            CFTypeRef item = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(value.get()), i);
            // A record is the id's text, or a dictionary that holds it.
            if (key == nullptr && CFGetTypeID(item) == CFDictionaryGetTypeID()) key = kDeliveryIDKey;
            // When the caller passes a textKey, the items must all be dictionaries, as only the
            // call with a null key looks at an item's type.
            if (key != nullptr) item = CFDictionaryGetValue(static_cast<CFDictionaryRef>(item), key);
            std::string text;
            // This has to be EXPECT, since gtest's ASSERT macros return without a value and do not
            // compile in a function that returns one.
            EXPECT_TRUE(StringToUtf8(static_cast<CFStringRef>(item), &text));
            texts.push_back(text);
        }
        return texts;
    }

    // The entries for each user of an all-users list holding body.
    std::vector<EachUserEntry> Entries(const std::string &body, std::vector<EntryFault> *faults) {
        // The entries take the whole way through a file on disk and CopyStoredList, so they have
        // the types a real list would give them. The user's list is a different file and is not
        // touched here.
        WriteFileBytes(AllUsersListPath(), ListDocument(body));
        CFOwned list;
        std::string error;
        EXPECT_TRUE(CopyStoredList(ScopeFor(true), &list, &error)) << error;
        return FindEachUserEntries(static_cast<CFArrayRef>(list.get()), faults);
    }
};

// The ten items have the indexes 0 to 9. Only 1 and 9 are delivered. Items 2, 3, 4 and 7 carry the
// mark but lack a usable id or path, so they are reported as faults. Items 0, 5, 6 and 8 are
// passed over without a fault: unmarked, marked false, marked with the text "true", and not a
// dictionary.
TEST_F(EachUserDeliveryTest, OnlyMarkedEntriesWithPathAndIdAreDelivered) {
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> found = Entries(
        Entry("/opt/Plain.app", false) +
            Entry("/opt/Hidden.app", true, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>") +
            Entry("/opt/NoId.app", false, "<key>EachUser</key><true/>") +
            Entry("/opt/EmptyId.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string></string>") +
            Entry("/opt/NumberId.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><integer>7</integer>") +
            Entry("/opt/False.app", false, "<key>EachUser</key><false/><key>DeliveryID</key><string>b</string>") +
            Entry("/opt/Text.app", false, "<key>EachUser</key><string>true</string><key>DeliveryID</key>"
                                          "<string>c</string>") +
            "<dict><key>EachUser</key><true/><key>DeliveryID</key><string>d</string></dict>\n" +
            "<string>not an entry</string>\n" + Marked("/opt/Notice.app", "e"),
        &faults);
    // A wrong count must stop the test here, because the lines below index into the vector.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "/opt/Hidden.app");
    EXPECT_TRUE(found[0].hide);
    EXPECT_EQ(found[0].id, "a");
    // The index is the place in the whole stored array, counting the items that were passed over:
    // the second entry found has index 9, not 1.
    EXPECT_EQ(found[0].index, 1);
    EXPECT_EQ(found[1].path, "/opt/Notice.app");
    EXPECT_FALSE(found[1].hide);
    EXPECT_EQ(found[1].index, 9);
    // Plain pairs can be compared as one vector, which checks the number of faults, their order
    // and their exact wording together.
    std::vector<std::pair<CFIndex, std::string>> got;
    for (const EntryFault &fault : faults) got.emplace_back(fault.index, fault.why);
    EXPECT_EQ(got, (std::vector<std::pair<CFIndex, std::string>>{
                       {2, "it is for each user and has no \"DeliveryID\" text"},
                       {3, "it is for each user and has no \"DeliveryID\" text"},
                       {4, "it is for each user and has no \"DeliveryID\" text"},
                       {7, "it is for each user and has no \"Path\" text"},
                   }));
}

// The record as a delivery writes it now: a dictionary per id.
std::string Record(const std::string &id, const std::string &path, const std::string &extraKeys = "") {
    // The extra keys land inside the dictionary, so passing a Confirmed or Withdrawn key with
    // kPast turns an open record into a closed one. The Delivered date is fixed and plays no part
    // in what the cases expect.
    return "<dict><key>DeliveryID</key><string>" + id + "</string><key>Path</key><string>" + path +
           "</string><key>Delivered</key><date>2026-01-01T00:00:00Z</date>" + extraKeys + "</dict>";
}

// An entry as a delivery leaves it in the user's list: it has the DeliveryID but no EachUser mark.
// The id is what tells it from an entry the user made for the same path, which Entry builds
// without one.
std::string Delivered(const std::string &path, const std::string &id) {
    return Entry(path, false, "<key>DeliveryID</key><string>" + id + "</string>");
}

// As the value of Until this is an end that has already passed, whatever the day the test runs. It
// serves as the date of Withdrawn and Confirmed as well.
const std::string kPast = "<date>2020-01-01T00:00:00Z</date>";

struct DeliveryCase {
    const char *name;
    std::string allUsers;                // the all-users list's array body
    std::optional<std::string> user;     // the user's file, if any
    // One flag for each delivery, in the order of the all-users list. False means the path was
    // appended; true means it was there already and only the id was recorded. Two ids for one path
    // on an empty list give {false, true}, as the second meets the entry the first has just added.
    // An empty vector means there is nothing to do, and the test then also checks that nothing is
    // written.
    std::vector<bool> delivered;         // listed already, for each delivery made
    std::vector<std::string> paths;      // the user's list after
    std::vector<std::string> recorded;   // the record after
};

// gtest finds this function by its name and prints the case's name with it; without it a failure
// would show the struct as raw bytes.
void PrintTo(const DeliveryCase &c, std::ostream *out) { *out << c.name; }

// The base is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base. Keeping the parameter out of EachUserDeliveryTest lets its
// TEST_F tests run without one.
class DeliveryCases : public EachUserDeliveryTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryCases, DeliversEachEntryOnceAndRecordsIt) {
    const DeliveryCase &c = GetParam();
    // Without a user document no file is written at all, which is the state of a user who has no
    // preferences yet.
    if (c.user) WriteFileBytes(UserListPath(), *c.user);
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = Entries(c.allUsers, &faults);
    std::string before = c.user ? ReadFileBytes(UserListPath()) : "";

    // The plan is what the delivery then does, and writes nothing.
    std::vector<Delivery> planned, delivered;
    std::string error;
    // The plan has to be asked for before the delivery: afterwards the ids are recorded and there
    // would be nothing left to plan.
    ASSERT_TRUE(PlanDeliveries(entries, &planned, &error)) << error;
    // Catches a plan that creates the user's file; the byte comparison below catches one that
    // changes a file that was there.
    EXPECT_EQ(FileExists(UserListPath()), c.user.has_value());
    if (c.user) {
        EXPECT_EQ(ReadFileBytes(UserListPath()), before);
    }
    ASSERT_TRUE(DeliverEachUserEntries(entries, &delivered, &error)) << error;

    std::vector<bool> listed, plannedListed;
    for (const Delivery &d : delivered) listed.push_back(d.listed);
    for (const Delivery &d : planned) plannedListed.push_back(d.listed);
    // Comparing whole vectors checks the number of deliveries as well as each flag, for the real
    // run and for the plan alike.
    EXPECT_EQ(listed, c.delivered);
    EXPECT_EQ(plannedListed, c.delivered);
    if (c.delivered.empty()) {
        // Nothing to deliver writes nothing, not even a folder.
        EXPECT_EQ(FileExists(home_ + "/preferences"), c.user.has_value());
        if (c.user) {
            EXPECT_EQ(ReadFileBytes(UserListPath()), before);
        }
    }
    // Order counts here: the user's own entries keep their place and delivered ones follow in the
    // order of the all-users list.
    EXPECT_EQ(Stored(kLoginItemsKey, kLoginItemPathKey), c.paths);
    EXPECT_EQ(Stored(kDeliveredKey, nullptr), c.recorded);

    // A second login delivers nothing more.
    ASSERT_TRUE(DeliverEachUserEntries(entries, &delivered, &error)) << error;
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(Stored(kLoginItemsKey, kLoginItemPathKey), c.paths);
}

// Mostly these cases show that the record, not the list, decides whether an id is delivered. With
// a recorded and N.app gone from the list, N.app stays away while M.app under the new id b is
// appended, leaving the record {"a", "b"}. For Disabled, the text "x" turns an entry off just as
// true does. No name generator is given, so gtest numbers the tests, and a case put in the middle
// shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    Lists, DeliveryCases,
    ::testing::Values(
        DeliveryCase{"NothingForEachUser", Entry("/opt/Tool.app", false), std::nullopt, {}, {}, {}},
        DeliveryCase{"ToAUserWithoutPreferences", Entry("/opt/Tool.app", false) + Marked("/opt/N.app", "a"),
                     std::nullopt, {false}, {"/opt/N.app"}, {"a"}},
        DeliveryCase{"AppendedToTheUsersOwnEntries", Marked("/opt/N.app", "a") + Marked("/opt/M.app", "b"),
                     UserDocument(Entry("/opt/Mine.app", true)), {false, false},
                     {"/opt/Mine.app", "/opt/N.app", "/opt/M.app"}, {"a", "b"}},
        DeliveryCase{"AlreadyListedIsOnlyRecorded", Marked("/opt/N.app", "a"),
                     UserDocument(Entry("/opt/N.app", false)), {true}, {"/opt/N.app"}, {"a"}},
        // Redelivered under a new id before the user confirmed: the entry
        // of the earlier id is there, so the new one is only recorded.
        DeliveryCase{"ARedeliveryMeetingItsEarlierEntryIsOnlyRecorded", Marked("/opt/N.app", "b"),
                     UserDocument(Delivered("/opt/N.app", "a"), Ids({"a"})), {true}, {"/opt/N.app"}, {"a", "b"}},
        DeliveryCase{"RecordedIsNotDeliveredAgain", Marked("/opt/N.app", "a") + Marked("/opt/M.app", "b"),
                     UserDocument("", Ids({"a"})), {false}, {"/opt/M.app"}, {"a", "b"}},
        DeliveryCase{"AllRecordedWritesNothing", Marked("/opt/N.app", "a"), UserDocument("", Ids({"z", "a"})), {},
                     {}, {"z", "a"}},
        DeliveryCase{"OnePathUnderTwoIdsIsListedOnce", Marked("/opt/N.app", "a") + Marked("/opt/N.app", "b"),
                     std::nullopt, {false, true}, {"/opt/N.app"}, {"a", "b"}},
        DeliveryCase{"OneIdTwiceCountsOnce", Marked("/opt/N.app", "a") + Marked("/opt/N.app", "a"), std::nullopt,
                     {false}, {"/opt/N.app"}, {"a"}},
        // Turned off: neither delivered nor recorded, so turning it on
        // delivers it at the next login; false is on.
        DeliveryCase{"TurnedOffIsDeliveredToNobody",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Disabled</key><true/>") +
                         Entry("/opt/M.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>b</string>"
                                                    "<key>Disabled</key><false/>"),
                     std::nullopt, {false}, {"/opt/M.app"}, {"b"}},
        DeliveryCase{"TurnedOffWritesNothing",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Disabled</key><string>x</string>"),
                     UserDocument(Entry("/opt/Mine.app", true)), {}, {"/opt/Mine.app"}, {}}));

// Three kinds of user file that cannot be understood must make both the plan and the delivery fail
// with a reason, and leave the file byte for byte as it was. Writing a new list over it would lose
// whatever the user had there.
TEST_F(EachUserDeliveryTest, WhatCannotBeReadIsLeftAsItIs) {
    struct {
        const char *name;
        std::string user;
        const char *error;
    } cases[] = {
        {"record not a list", UserDocument("", "<string>a</string>"),
         "holds a record of delivered entries that is not a list"},
        {"list not a list", DomainDocument("<string>x</string>\n"), "holds something other than a list"},
        {"damaged file", "<plist><dict><key>", "it is damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(UserListPath(), c.user);
        std::vector<EntryFault> faults;
        std::vector<EachUserEntry> entries = Entries(Marked("/opt/N.app", "a"), &faults);
        std::vector<Delivery> delivered;
        std::string error;
        EXPECT_FALSE(PlanDeliveries(entries, &delivered, &error));
        // Only a part of the message is looked for, so the text around it may change without
        // breaking the test.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Without this, the message left by the plan could satisfy the check on the delivery's own
        // error.
        error.clear();
        EXPECT_FALSE(DeliverEachUserEntries(entries, &delivered, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(ReadFileBytes(UserListPath()), c.user);
        // The next round writes another file to the same path, so what was read in this round must
        // not carry over into it.
        ResetService();
    }
}


TEST_F(EachUserDeliveryTest, ADeliveryNotedWithItsTimeAndItsEntryWithItsId) {
    // Taken before the delivery, so that this time and one taken after it enclose the time that is
    // stored.
    CFAbsoluteTime before = AbsoluteTimeNow();
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = Entries(Marked("/opt/N.app", "a"), &faults);
    std::vector<Delivery> delivered;
    std::string error;
    ASSERT_TRUE(DeliverEachUserEntries(entries, &delivered, &error)) << error;
    ResetService();
    Scope scope = ScopeFor(false);
    CFOwned list, record;
    ASSERT_TRUE(CopyStoredList(scope, &list, &error) && CopyDeliveryRecord(scope, &record, &error)) << error;
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), 0));
    std::string id;
    ASSERT_TRUE(StringToUtf8(static_cast<CFStringRef>(CFDictionaryGetValue(entry, kDeliveryIDKey)), &id));
    EXPECT_EQ(id, "a");
    DeliveryRecord found;
    // The result is the record's position in the array, and 0 is right as this is the only
    // delivery made. A negative result means the id was not found, as the tests below rely on.
    ASSERT_EQ(FindDeliveryRecord(static_cast<CFArrayRef>(record.get()), "a", &found), 0);
    EXPECT_EQ(found.path, "/opt/N.app");
    ASSERT_TRUE(found.delivered.has_value());
    // Stored dates have no fractions of a second, so a time may come back slightly earlier than it
    // was: a start of 100.7 stored as 100 still passes, being above 99.7.
    EXPECT_GE(*found.delivered, before - 1);
    EXPECT_LE(*found.delivered, AbsoluteTimeNow() + 1);
    // A fresh delivery is open: a later confirmation or withdrawal is what sets these.
    EXPECT_FALSE(found.confirmed || found.withdrawn);
}

// Each case starts with a user who has had the deliveries already, so what the run does is
// withdraw or nothing. The flags in withdrawn and the ids in marked are separate results: a
// withdrawal that finds no entry to remove gives false and still marks its record.
struct TakeBackCase {
    const char *name;
    std::string allUsers;         // the all-users list's array body
    std::string user;             // the user's domain
    std::vector<bool> withdrawn;  // for each withdrawal made: whether it removed an entry
    std::vector<std::string> paths;  // the user's list after
    std::vector<std::string> marked;  // the ids (of "a", "b", "c") whose record says withdrawn after
};

void PrintTo(const TakeBackCase &c, std::ostream *out) { *out << c.name; }

class TakeBackCases : public EachUserDeliveryTest, public ::testing::WithParamInterface<TakeBackCase> {};

// Plans, delivers, and compares both with the case, then runs again to show the work is done once.
// Withdrawals come out of the same PlanDeliveries and DeliverEachUserEntries calls as new
// deliveries do.
TEST_P(TakeBackCases, AnEndedDeliveryIsTakenBackOnceUnlessConfirmed) {
    const TakeBackCase &c = GetParam();
    WriteFileBytes(UserListPath(), c.user);
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = Entries(c.allUsers, &faults);
    std::vector<Delivery> planned, done;
    std::string error;
    ASSERT_TRUE(PlanDeliveries(entries, &planned, &error)) << error;
    ASSERT_TRUE(DeliverEachUserEntries(entries, &done, &error)) << error;
    std::vector<bool> plannedRemovals, removals;
    for (const Delivery &d : planned) {
        // No case here holds an id that is new to the user, so a planned item that is not a
        // withdrawal is an error.
        EXPECT_TRUE(d.withdrawal);
        plannedRemovals.push_back(d.listed);
    }
    // For a withdrawal, listed says whether an entry was taken out of the user's list, where for a
    // delivery it says the path was there already.
    for (const Delivery &d : done) removals.push_back(d.listed);
    EXPECT_EQ(plannedRemovals, c.withdrawn);
    EXPECT_EQ(removals, c.withdrawn);
    EXPECT_EQ(Stored(kLoginItemsKey, kLoginItemPathKey), c.paths);
    CFOwned record;
    ASSERT_TRUE(CopyDeliveryRecord(ScopeFor(false), &record, &error)) << error;
    std::vector<std::string> marked;
    for (const char *id : {"a", "b", "c"}) {
        DeliveryRecord found;
        // An id with no record gives a negative position and is passed over, so a case need not
        // use all three ids. The fresh DeliveryRecord for each id keeps one id's state from being
        // taken for the next one's.
        if (FindDeliveryRecord(static_cast<CFArrayRef>(record.get()), id, &found) >= 0 && found.withdrawn) {
            marked.push_back(id);
        }
    }
    EXPECT_EQ(marked, c.marked);
    // Taken back once: the next login does nothing.
    std::string after = ReadFileBytes(UserListPath());
    ASSERT_TRUE(DeliverEachUserEntries(entries, &done, &error)) << error;
    EXPECT_TRUE(done.empty());
    // Equal bytes mean that not even the record was written again, with a new withdrawal date for
    // instance.
    EXPECT_EQ(ReadFileBytes(UserListPath()), after);
}

// An entry leaves when its path is the withdrawn one and its id is in the user's record, even if
// that is another id than the withdrawn one. With a and b recorded for N.app, withdrawing b
// removes the entry of a. In TheUsersOwnEntryOfThePathStays, neither the entry without an id nor
// the one of the unrecorded b goes, so the flag is false. In
// TwoEndedDeliveriesOfOnePathTakeItBackOnce, a removes the only entry and b finds none, giving
// {true, false}, and both are marked.
INSTANTIATE_TEST_SUITE_P(
    Lists, TakeBackCases,
    ::testing::Values(
        TakeBackCase{"WithdrawnLeavesTheUsersList",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Entry("/opt/Mine.app", false) + Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {true}, {"/opt/Mine.app"}, {"a"}},
        TakeBackCase{"ExpiredLeavesTheUsersList",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Until</key>" + kPast),
                     UserDocument(Delivered("/opt/N.app", "a"), "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {true}, {}, {"a"}},
        TakeBackCase{"TheUsersOwnEntryOfThePathStays",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Entry("/opt/N.app", false) + Delivered("/opt/N.app", "b"),
                                  "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {false}, {"/opt/N.app", "/opt/N.app"}, {"a"}},
        TakeBackCase{"AnIdOnlyRecordIsMarkedToo",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Delivered("/opt/N.app", "a"), Ids({"a"})), {true}, {}, {"a"}},
        TakeBackCase{"ConfirmedIsLeftAlone",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument("", "<array>" + Record("a", "/opt/N.app", "<key>Confirmed</key>" + kPast) +
                                          "</array>"),
                     {}, {}, {}},
        // Turned off is no withdrawal, and stops none.
        TakeBackCase{"WithdrawnAndTurnedOffIsTakenBackAllTheSame",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast + "<key>Disabled</key><true/>"),
                     UserDocument(Delivered("/opt/N.app", "a"), "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {true}, {}, {"a"}},
        TakeBackCase{"TurnedOffLeavesWhatWasDelivered",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Disabled</key><true/>"),
                     UserDocument(Delivered("/opt/N.app", "a"), "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {}, {"/opt/N.app"}, {}},
        // Redelivered (a new id, "b") before the user confirmed: the
        // login that recorded "b" found the path listed under "a", so
        // withdrawing "b" must take back the entry of "a" as well.
        TakeBackCase{"WithdrawnAfterARedeliveryTakesBackTheEarlierEntry",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>b</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Entry("/opt/Mine.app", false) + Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("a", "/opt/N.app") + Record("b", "/opt/N.app") + "</array>"),
                     {true}, {"/opt/Mine.app"}, {"a", "b"}},
        TakeBackCase{"ExpiredAfterARedeliveryTakesBackTheEarlierEntry",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>b</string>"
                                                "<key>Until</key>" + kPast),
                     UserDocument(Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("a", "/opt/N.app") + Record("b", "/opt/N.app") + "</array>"),
                     {true}, {}, {"a", "b"}},
        // Removed and added again, over a record of the id alone as
        // earlier versions wrote it: "a" is no longer in the all-users
        // list, and its entry leaves all the same.
        TakeBackCase{"WithdrawnAfterARemoveAndAddTakesBackAnIdOnlyEntry",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>b</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Delivered("/opt/N.app", "a") + Delivered("/opt/M.app", "c"),
                                  "<array><string>a</string>" + Record("b", "/opt/N.app") +
                                      Record("c", "/opt/M.app") + "</array>"),
                     {true}, {"/opt/M.app"}, {"a", "b"}},
        TakeBackCase{"AfterARedeliveryTheUsersOwnEntryStillStays",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>b</string>"
                                                "<key>Withdrawn</key>" + kPast),
                     UserDocument(Entry("/opt/N.app", true) + Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("a", "/opt/N.app") + Record("b", "/opt/N.app") + "</array>"),
                     {true}, {"/opt/N.app"}, {"a", "b"}},
        // Another delivery of the path that still stands for the user
        // keeps the entry; one the user confirmed does not.
        TakeBackCase{"AnotherDeliveryOfThePathStandingKeepsTheEntry",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast) +
                         Marked("/opt/N.app", "b"),
                     UserDocument(Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("a", "/opt/N.app") + Record("b", "/opt/N.app") + "</array>"),
                     {false}, {"/opt/N.app"}, {"a"}},
        TakeBackCase{"AnotherDeliveryOfThePathConfirmedKeepsNothing",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast) +
                         Marked("/opt/N.app", "b"),
                     UserDocument(Delivered("/opt/N.app", "a"),
                                  "<array>" + Record("b", "/opt/N.app", "<key>Confirmed</key>" + kPast) +
                                      Record("a", "/opt/N.app") + "</array>"),
                     {true}, {}, {"a"}},
        TakeBackCase{"TwoEndedDeliveriesOfOnePathTakeItBackOnce",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Withdrawn</key>" + kPast) +
                         Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key>"
                                                    "<string>b</string><key>Until</key>" + kPast),
                     UserDocument(Delivered("/opt/N.app", "b"),
                                  "<array>" + Record("a", "/opt/N.app") + Record("b", "/opt/N.app") + "</array>"),
                     {true, false}, {}, {"a", "b"}},
        TakeBackCase{"AnEndLaterIsStillDelivered",
                     Entry("/opt/N.app", false, "<key>EachUser</key><true/><key>DeliveryID</key><string>a</string>"
                                                "<key>Until</key><date>2060-01-01T00:00:00Z</date>"),
                     UserDocument(Delivered("/opt/N.app", "a"), "<array>" + Record("a", "/opt/N.app") + "</array>"),
                     {}, {"/opt/N.app"}, {}}));

// Of five records only a may change. The id-only "old" has no path to match, b is for another
// path, c is already withdrawn, and d was confirmed before and must keep its first date.
TEST_F(EachUserDeliveryTest, AConfirmationIsRecordedOnTheOpenDeliveriesOfItsPath) {
    WriteFileBytes(UserListPath(),
                   UserDocument(Delivered("/opt/N.app", "a"),
                                "<array><string>old</string>" + Record("a", "/opt/N.app") + Record("b", "/opt/M.app") +
                                    Record("c", "/opt/N.app", "<key>Withdrawn</key>" + kPast) +
                                    Record("d", "/opt/N.app", "<key>Confirmed</key>" + kPast) + "</array>"));
    Scope scope = ScopeFor(false);
    // The time is passed in, so the same value can be looked for in the record afterwards.
    CFAbsoluteTime now = AbsoluteTimeNow();
    std::string error;
    // RecordConfirmation is called with the domain locked by the caller. Synchronizing before the
    // unlock puts the change in the file while other holders of the lock are still kept out.
    ASSERT_TRUE(_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host));
    ASSERT_TRUE(RecordConfirmation("/opt/N.app", now, &error)) << error;
    ASSERT_TRUE(CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host));
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    ResetService();
    CFOwned record;
    ASSERT_TRUE(CopyDeliveryRecord(scope, &record, &error)) << error;
    auto array = static_cast<CFArrayRef>(record.get());
    // XML keeps whole seconds.
    std::vector<std::pair<std::string, bool>> confirmedNow;
    for (const char *id : {"old", "a", "b", "c", "d"}) {
        DeliveryRecord found;
        // Requires that all five records are still there: a confirmation adds to a record and
        // drops none of the others.
        ASSERT_GE(FindDeliveryRecord(array, id, &found), 0) << id;
        // A date alone is not enough, since d has one from 2020. Only a date within a second of
        // now counts as set by this call, so d gives false as long as its old date is kept.
        confirmedNow.emplace_back(id, found.confirmed && std::fabs(*found.confirmed - now) < 1.0);
    }
    EXPECT_EQ(confirmedNow, (std::vector<std::pair<std::string, bool>>{
                                {"old", false}, {"a", true}, {"b", false}, {"c", false}, {"d", false}}));
}

// The same path is added twice on purpose: the two calls must give two entries with their own ids
// and hide flags, after the entry that was in the list, and not merge into one.
TEST_F(EachUserDeliveryTest, AnAddedEntryHasANewIdEachTime) {
    WriteFileBytes(AllUsersListPath(), ListDocument(Entry("/opt/Tool.app", false)));
    Scope scope = ScopeFor(true);
    std::string error;
    ASSERT_TRUE(AppendEachUserEntry(scope, "/opt/N.app", true, &error)) << error;
    ASSERT_TRUE(AppendEachUserEntry(scope, "/opt/N.app", false, &error)) << error;
    ResetService();
    std::vector<EntryFault> faults;
    CFOwned list;
    ASSERT_TRUE(CopyStoredList(scope, &list, &error)) << error;
    // The plain entry written at the start and the two added ones; the plain one has no mark and
    // so is missing from found below.
    ASSERT_EQ(CountOf(list), 3);
    std::vector<EachUserEntry> found = FindEachUserEntries(static_cast<CFArrayRef>(list.get()), &faults);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(faults.empty());
    EXPECT_TRUE(found[0].hide);
    EXPECT_FALSE(found[1].hide);
    EXPECT_EQ(found[0].id.size(), 36u) << found[0].id;
    // The ids must differ although the path is the same. A delivery skips an id the user's record
    // already holds, so a repeated id would keep the second entry from users who had the first.
    EXPECT_NE(found[0].id, found[1].id);
}

}  // namespace
