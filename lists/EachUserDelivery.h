// Handing the all-users list's entries for each user to the current user:
// each one once, into the user's own list, recorded there by its id, so
// that the user's own entry starts it until the item removes that entry,
// and nothing brings it back.
#ifndef LOGINNOTICE_LISTS_EACHUSERDELIVERY_H
#define LOGINNOTICE_LISTS_EACHUSERDELIVERY_H

#include "EachUserEntry.h"

#include <string>
#include <vector>

// The ids delivered so far, an array of text in the user's own "loginwindow"
// domain, beside the list: the copy and its record are one write of one
// file, so a crash leaves both or neither.
#define kDeliveredKey CFSTR("DeliveredLoginItems")

struct Delivery {
    EachUserEntry entry;
    bool listed;  // the user's list holds its path already: only recorded
};

// What a delivery would do now to the current user's list (which must be
// under its trust rule): every entry whose id the record lacks, in order,
// an id met twice once. Nothing is written. False with *error when the
// user's list or its record cannot be read.
[[nodiscard]] bool PlanDeliveries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *deliveries,
                                  std::string *error);

// Delivers what PlanDeliveries finds, planned again under the lock of the
// user's domain: appends {"Hide", "Path"} for each entry not listed yet and
// records every id, in one locked change. Nothing to deliver writes
// nothing. *delivered says what was done. False with *error when the list
// or its record cannot be read, or the change cannot be saved (nothing is
// then recorded, and the next run delivers again).
[[nodiscard]] bool DeliverEachUserEntries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *delivered,
                                          std::string *error);

#endif
