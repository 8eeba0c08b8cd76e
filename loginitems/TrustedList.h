// Whether a login-item list may be believed: every program it names starts
// at login, for every user in the case of the all-users list, so whoever
// can write the list or replace it runs code as them.
#ifndef LOGINNOTICE_LOGINITEMS_TRUSTEDLIST_H
#define LOGINNOTICE_LOGINITEMS_TRUSTEDLIST_H

#include <string>

// Why the list at file is not to be trusted, as one phrase naming the file
// or folder at fault ("/etc/xdg/preferences is writable by others"), or ""
// when it may be:
// - the all-users list (allUsers): the file and every folder above it up
//   to "/" owned by root and not writable by group or others;
// - the current user's list: the file and its folder owned by the
//   effective user or root and not writable by group or others.
// A root-owned folder with the sticky bit (/tmp) passes although others may
// write in it: they cannot remove or replace what is not theirs, and what
// is theirs fails the owner check. What does not exist yet is not a reason:
// the folders that exist are checked. A symbolic link on the way must be
// owned as a folder would be, and the real folders it leads to are checked
// as well (/etc/xdg may be a link on some systems).
std::string ListTrustProblem(const std::string &file, bool allUsers);

#endif
