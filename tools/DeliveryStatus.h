// Where each delivery for each user stands for each user, as the users'
// own files say: status's answer, before it is printed.
#ifndef LOGINNOTICE_TOOLS_DELIVERYSTATUS_H
#define LOGINNOTICE_TOOLS_DELIVERYSTATUS_H

#include "EachUserEntry.h"
#include "LoginUsers.h"
#include "UserFiles.h"

#include <optional>
#include <string>
#include <vector>

enum class UserState { kNotDelivered, kDelivered, kConfirmed, kWithdrawn, kUnreadable };

// The words status prints for state, the same in text and JSON ("not
// delivered", "delivered", "confirmed", "withdrawn", "unreadable").
const char *UserStateName(UserState state);

struct UserStatus {
    std::string name;
    uid_t uid;
    UserState state;
    std::optional<CFAbsoluteTime> at;  // when it was delivered, confirmed or taken back, when recorded
    std::string reason;                // why unreadable
};

struct DeliveryStatus {
    EachUserEntry entry;
    DeliveryState state;
    std::vector<UserStatus> users;
};

// The state of the delivery entry (whose own state is state) for the user
// whose files are files:
// - unreadable: the files could not be read, with the reason;
// - not delivered: the record lacks its id (no login since it was added);
// - confirmed: the record says when the notice was confirmed;
// - withdrawn: taken back before it was confirmed, by a login (the record
//   says when) or at the next one (the delivery is withdrawn or expired);
// - delivered: recorded, not confirmed. A record of the id alone (written
//   before records held times) counts as confirmed once the user's list
//   no longer holds the path.
UserStatus StatusOf(const EachUserEntry &entry, DeliveryState state, const LoginUser &user,
                    const UserFiles &files);

#endif
