// Changes to your own login-item list, each one locked step: the list is
// read, changed and saved with no other writer between, and a change that
// cannot be saved leaves the file as it was.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_LISTEDIT_H
#define LOGINNOTICE_LOGINITEMSWINDOW_LISTEDIT_H

#include "CFText.h"

#include <string>

// Adds the item at given in the normal form `loginitems add` stores
// (MakeNormalItemPath), not hidden, at the end of the list. *stored
// receives the path stored, and *warning why the item cannot start now
// (DescribeStartProblem's words as a sentence of the user's language, with
// the words as its detail, MessageDetail.h; "" when nothing stops it): it
// is added all the
// same, as the command adds it. False with *error: the path cannot be
// stored (not UTF-8, a control character, too long), its normal form or
// the path as typed is already listed ("... is already in your login
// items."), or the list cannot be read or saved.
// Every *error is a sentence in the user's language, with the technical
// part (the service's reason, an errno text) as its detail (MessageDetail.h).
[[nodiscard]] bool AddListedItem(const std::string &given, std::string *stored /* out */,
                                 std::string *warning /* out */, std::string *error);

// The entry a change is for, as the window showed it: the list may have
// changed since (an earlier change in the queue removed a row above it, or
// another program edited the list), so a change finds its entry again
// rather than trusting the position.
struct ShownEntry {
    CFIndex index = -1;         // where it was when read
    std::string path;           // its stored path
    CFTypeRef keys = nullptr;   // the entry as read (lent), or null
};

// Where entry is in list now: the one listing of its path; among several,
// the one whose keys are as read, or else the one still at its index. -1
// when no listing holds the path, or several could be it.
CFIndex FindShownEntry(CFArrayRef list, const ShownEntry &entry);

// Removes entry. *removed receives the entry as it was, for
// RestoreListedItem.
[[nodiscard]] bool RemoveListedItem(const ShownEntry &entry, CFOwned *removed /* out */, std::string *error);

// Puts entry back at index (at the end when the list is shorter now),
// unless an entry with its path is listed again meanwhile.
[[nodiscard]] bool RestoreListedItem(CFIndex index, CFTypeRef entry, std::string *error);

// Sets the Hide flag (shown as "Start minimized") of entry.
[[nodiscard]] bool SetListedItemHidden(const ShownEntry &entry, bool hide, std::string *error);

// Turns entry's path off (sets "Disabled" to true) or on (removes
// "Disabled"), on every entry with that path as `loginitems disable|enable`
// does, keeping every other key.
[[nodiscard]] bool SetListedItemTurnedOff(const ShownEntry &entry, bool off, std::string *error);

#endif
