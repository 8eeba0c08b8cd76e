// The user's record of the deliveries for each user made to them: in the
// user's own "loginwindow" domain beside the list, so that a change to the
// list and to its record is one write of one file, and a crash leaves both
// or neither. The record is the user's file: it says what happened as far
// as the user's own logins and notices wrote it, and a user can change it.
#ifndef LOGINNOTICE_LISTS_DELIVERYRECORD_H
#define LOGINNOTICE_LISTS_DELIVERYRECORD_H

#include "CFText.h"
#include "ListScope.h"

#include <optional>
#include <string>
#include <vector>

// An array, one element per delivery id: a dictionary of "DeliveryID",
// "Path" and the dates "Delivered", then "Confirmed" once the notice was
// confirmed or "Withdrawn" once a login took the delivered entry back. An
// element that is the id's text alone is a record of the id only, as
// earlier versions wrote it; it is read and kept as such.
#define kDeliveredKey CFSTR("DeliveredLoginItems")
#define kRecordDeliveredKey CFSTR("Delivered")
#define kRecordConfirmedKey CFSTR("Confirmed")
#define kRecordWithdrawnKey CFSTR("Withdrawn")

struct DeliveryRecord {
    std::string id;
    std::string path;  // "" in a record of the id only
    std::optional<CFAbsoluteTime> delivered, confirmed, withdrawn;
};

// The record of id in record (a borrowed array; null for none): its index,
// with *found filled, or -1. Elements that are neither the id's text nor a
// dictionary holding it are passed over.
CFIndex FindDeliveryRecord(CFArrayRef record, const std::string &id, DeliveryRecord *found /* out */);

// The record of scope's domain: *record an owned array, or null when there
// is none. False with *error when it is there but is not a list, or the
// domain cannot be read.
[[nodiscard]] bool CopyDeliveryRecord(const Scope &scope, CFOwned *record /* out */, std::string *error);

// A new element: id delivered (path) at the time at.
CFOwned NewDeliveryRecord(const std::string &id, const std::string &path, CFAbsoluteTime at);

// element (borrowed; the id's text or a dictionary) with key set to the
// time at, as a new dictionary; an id's text becomes {"DeliveryID": id}
// first.
CFOwned RecordWithTime(CFTypeRef element, CFStringRef key, CFAbsoluteTime at);

// In the current user's domain, whose lock the caller holds: every record
// of path that has neither "Confirmed" nor "Withdrawn" gains "Confirmed":
// at. Set in the service's view only; the caller's synchronize writes it
// with the rest of its change. False with *error when the record cannot be
// read; nothing is then set.
[[nodiscard]] bool RecordConfirmation(const std::string &path, CFAbsoluteTime at, std::string *error);

#endif
