// An entry of the all-users list that each user receives once, into their
// own list, at their next login: what marks it, and its id, which tells
// this entry from an earlier one of the same path.
#ifndef LOGINNOTICE_LISTS_EACHUSERENTRY_H
#define LOGINNOTICE_LISTS_EACHUSERENTRY_H

#include "ListScope.h"

#include <string>
#include <vector>

// The entry's keys beside "Path" and "Hide": true, and a text unique to
// this entry. Tools that know only "Path" and "Hide" still read the entry.
#define kEachUserKey CFSTR("EachUser")
#define kDeliveryIDKey CFSTR("DeliveryID")

struct EachUserEntry {
    std::string path;
    bool hide;
    std::string id;
    CFIndex index;  // its place in the all-users list
};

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
// *faults.
std::vector<EachUserEntry> FindEachUserEntries(CFArrayRef list, std::vector<EntryFault> *faults);

#endif
