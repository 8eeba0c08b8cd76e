// Handing the all-users list's entries for each user to the current user:
// each one once, into the user's own list, recorded there by its id, so
// that the user's own entry starts it until the item removes that entry,
// and nothing brings it back. A delivery withdrawn or expired since is
// taken back: the entry it put in the user's list leaves, unless the user
// confirmed it already.
#ifndef LOGINNOTICE_LISTS_EACHUSERDELIVERY_H
#define LOGINNOTICE_LISTS_EACHUSERDELIVERY_H

#include "CFText.h"
#include "DeliveryRecord.h"
#include "EachUserEntry.h"

#include <string>
#include <vector>

struct Delivery {
    EachUserEntry entry;
    // A delivery taken back: its record is marked withdrawn, and listed
    // says whether the user's list still holds the entry it delivered (its
    // path and id), which is removed.
    bool withdrawal;
    // For a delivery: the user's list holds its path already, so it is
    // only recorded.
    bool listed;
    // For a withdrawal: the ids whose entries of its path leave the user's
    // list: its own, and every other one the user's record holds. A
    // redelivery, or a path removed and added again, gives the path a new
    // id while the user may still have the entry of the old one, and that
    // entry is the new delivery's too. Empty while another delivery of the
    // path stands for the user (current, and neither confirmed nor taken
    // back), or when an earlier withdrawal of this change takes the path
    // back: the entry then stays, or leaves once.
    std::vector<std::string> takenBack;
};

// What a delivery would do now to the current user's list (which must be
// under its trust rule): every current entry not turned off whose id the
// record lacks, in order, an id met twice once; then every withdrawn or
// expired one the record holds as delivered and neither confirmed nor taken
// back yet, turned off or not, which takes back what takenBack says.
// Nothing is written. False with *error when the user's list or its record
// cannot be read.
[[nodiscard]] bool PlanDeliveries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *deliveries,
                                  std::string *error);

// Does what PlanDeliveries finds, planned again under the lock of the
// user's domain, in one locked change: appends {"Hide", "Path",
// "DeliveryID"} for each delivery not listed yet, records each with the
// time, removes each taken-back entry and marks its record withdrawn, and
// the record of every other id whose entry left with it.
// Nothing to do writes nothing. *delivered says what was done. False with
// *error when the list or its record cannot be read, or the change cannot
// be saved (nothing is then recorded, and the next run tries again).
[[nodiscard]] bool DeliverEachUserEntries(const std::vector<EachUserEntry> &entries, std::vector<Delivery> *delivered,
                                          std::string *error);

// list (a borrowed array; null for none) without the entries the
// withdrawals among deliveries remove, as a new array: what the user's
// list holds once they are made.
CFOwned ListAfterWithdrawals(CFArrayRef list, const std::vector<Delivery> &deliveries);

#endif
