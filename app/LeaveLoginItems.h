// The notice's last step: its own entries out of the current user's login
// items, and what to tell the user when they stay.
#ifndef LOGINNOTICE_LEAVELOGINITEMS_H
#define LOGINNOTICE_LEAVELOGINITEMS_H

#include <string>

// Removes the bundle's entries from the current user's list. False when some
// are left, with *error one line naming the list, its file and the reason.
[[nodiscard]] bool LeaveLoginItems(std::string *error);

#endif
