// Whether a login-item list may be believed: every program it names starts
// at login, for every user in the case of the all-users list, so whoever
// can write the list or replace it runs code as them.
#ifndef LOGINNOTICE_LISTS_TRUSTEDLIST_H
#define LOGINNOTICE_LISTS_TRUSTEDLIST_H

#include "StoredList.h"

#include <string>

// The rule a list must pass, checked by the preferences service on the very
// folders and file it reads, from "/" down:
// - the all-users list (allUsers): every folder and the file owned by root
//   and not writable by group or others;
// - the current user's list: the same, owned by the effective user or root.
// A root-owned folder with the sticky bit (/tmp) passes although others may
// write in it: they cannot remove or replace what is not theirs, and what
// is theirs fails the owner check. What does not exist yet is not a reason.
// A symbolic link on the way must be owned as a folder would be, and the
// folders it leads to are checked as well (/etc/xdg may be a link).

// From now on the list of scope is read only while it passes the rule; a
// list that fails it reads as unreadable, and CheckListTrusted says why.
void RequireTrustedList(const Scope &scope);

// Checks that the list of scope (under RequireTrustedList) may be trusted.
// False with *error as one phrase naming the file or folder at fault
// ("/etc/xdg/preferences is writable by others").
[[nodiscard]] bool CheckListTrusted(const Scope &scope, std::string *error);

// The same rule for the list at file, checked now.
[[nodiscard]] bool CheckListFileTrusted(const std::string &file, bool allUsers, std::string *error);

#endif
