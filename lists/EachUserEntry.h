// An entry of the all-users list that each user receives once, into their
// own list, at their next login: what marks it, and its id, which tells
// this entry from an earlier one of the same path.
#ifndef LOGINNOTICE_LISTS_EACHUSERENTRY_H
#define LOGINNOTICE_LISTS_EACHUSERENTRY_H

#include "ListScope.h"

#include <optional>
#include <string>
#include <vector>

// The entry's keys beside "Path" and "Hide": true, and a text unique to
// this entry. Tools that know only "Path" and "Hide" still read the entry.
#define kEachUserKey CFSTR("EachUser")
#define kDeliveryIDKey CFSTR("DeliveryID")
// Dates that end a delivery: when the administrator withdrew it, and the
// moment it expires by itself. Either keeps the entry listed, so that what
// became of it can still be asked, and stops its delivery; each user's
// login then takes back the copy it delivered and the user has not
// confirmed.
#define kWithdrawnKey CFSTR("Withdrawn")
#define kUntilKey CFSTR("Until")

struct EachUserEntry {
    std::string path;
    bool hide;
    std::string id;
    CFIndex index;  // its place in the all-users list
    std::optional<CFAbsoluteTime> withdrawn, until;
    // Turned off ("Disabled", TurnedOff.h): delivered to nobody until it is
    // turned on; what it delivered already is left, and is still taken
    // back when the delivery ends.
    bool off = false;
};

enum class DeliveryState { kCurrent, kWithdrawn, kExpired };

// Where the delivery of entry stands at now.
DeliveryState StateOf(const EachUserEntry &entry, CFAbsoluteTime now);

// "current", "withdrawn" or "expired".
const char *DeliveryStateName(DeliveryState state);

// A new delivery id: a random UUID.
std::string NewDeliveryId();

// True when entry (any list's) is marked for each user, whether or not it
// can be delivered.
bool IsEachUserEntry(CFTypeRef entry);

// A marked entry that cannot be delivered, and why ("it is for each user
// and has no \"DeliveryID\" text").
struct EntryFault {
    CFIndex index;
    std::string why;
};

// The entries of list (a borrowed array, null for none) marked for each
// user, in list order. A marked entry that cannot be delivered (no path or
// no id as text, or one holding a NUL) is left out, with its fault in
// *faults. A "Withdrawn" or "Until" that is not a date counts as the
// delivery's end now: whatever wrote it meant to end it.
std::vector<EachUserEntry> FindEachUserEntries(CFArrayRef list, std::vector<EntryFault> *faults);

#endif
