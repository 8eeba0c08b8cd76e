// One login-item list as the commands see it: which list, where it is kept,
// and a snapshot of it that tells "no list" from "cannot read the list".
#ifndef LOGINNOTICE_LOGINITEMS_STOREDLIST_H
#define LOGINNOTICE_LOGINITEMS_STOREDLIST_H

#include "LoginItems.h"

#include <memory>
#include <string>

struct CFReleaser {
    void operator()(const void *object) const { CFRelease(object); }
};
// Holds a reference from a Create or Copy call and releases it once.
using CFOwned = std::unique_ptr<const void, CFReleaser>;

struct Scope {
    bool allUsers;
    UserScope user;
    CFStringRef host;
    std::string file;  // where the list is kept, for messages
};

Scope ScopeFor(bool allUsers);

// "your login-item list (<file>)" or "the all-users login-item list (<file>)".
std::string ListName(const Scope &scope);

// Why the preferences service cannot read the list's file, as a short
// phrase ("it is damaged", "Permission denied"), or "" when it can or the
// file is absent.
std::string ReadProblem(const Scope &scope);

// The stored list as one snapshot: *list is an owned reference to an array,
// or null when nothing is stored. False, with *problem set, when the list
// cannot be read or is not a list, so that no command mistakes it for an
// empty one.
bool CopyStoredList(const Scope &scope, CFOwned *list /* out */, std::string *problem /* out */);

// The number of entries in a snapshot (0 for none).
CFIndex CountOf(const CFOwned &list);

// The string as UTF-8 of any length. False when it holds a NUL character,
// which no path and no file name may.
bool StringToUtf8(CFStringRef string, std::string *text /* out */);

#endif
