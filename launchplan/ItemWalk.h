// Reaching the files of a login item so that what was checked is what is
// used. A path is walked from "/" one name at a time without following
// links (openat with O_NOFOLLOW): "/", every folder on the way and the file
// reached must pass the item's owners' rule (ItemTrust.h). A symbolic link
// is followed only when its own owner passes: the folder holding it passed
// already, so nobody else can have made or changed it. What is reached is
// kept open, and later steps work from that descriptor, never from the path.
#ifndef LOGINNOTICE_LAUNCHPLAN_ITEMWALK_H
#define LOGINNOTICE_LAUNCHPLAN_ITEMWALK_H

#include "FileDescriptor.h"
#include "ItemTrust.h"

#include <string>
#include <sys/stat.h>

struct OpenedFile {
    // A regular file is open for reading when we may read it; anything else,
    // and a file we may only run, is held with O_PATH.
    FileDescriptor fd;
    bool readable = false;
    struct stat st {};
    std::string path;  // where it was reached, links resolved: for messages
    int failure = 0;   // after a failed walk: ENOENT when a piece is missing, else the cause
};

// Walks to path (a full path). program: the file reached is what runs (not
// setuid or setgid). True with *file; false with *error naming the piece at
// fault ("/srv/apps is owned by uid 1003, not root", "/srv/apps/Tool.app is a
// symbolic link of uid 1003; it is not followed", "/x does not exist").
[[nodiscard]] bool OpenItemFile(const std::string &path, const ItemOwners &owners, bool program,
                                OpenedFile *file /* out */, std::string *error);

// The same from the folder already reached, to relative (names that may
// lead through links anywhere, each held to the rule as above).
[[nodiscard]] bool OpenItemFileAt(const OpenedFile &folder, const std::string &relative, const ItemOwners &owners,
                                  bool program, OpenedFile *file /* out */, std::string *error);

// The same for a file a word of a command names, which need not be there
// yet: a name missing on the way passes when the folder it would be in
// passed the rule and is writable by no group or others, so that only the
// rule's owners can put it there later (a sticky folder passes the rule for
// what is in it, not for what anyone may add). True with file->fd empty and
// file->failure ENOENT for a missing name; false with *error as above, or
// "/tmp/x does not exist and /tmp is writable by others".
[[nodiscard]] bool OpenNamedFile(const std::string &path, const ItemOwners &owners, OpenedFile *file /* out */,
                                 std::string *error);

// Checks everything below folder, and where each link in it leads, against
// the rule: what a bundle's program reads (its Info.plist, resources and
// texts) is as much the item as the program is. Gives up, failing, past
// kMaxTreeEntries entries or kMaxTreeDepth levels.
constexpr int kMaxTreeEntries = 10000;
constexpr int kMaxTreeDepth = 16;
[[nodiscard]] bool CheckItemTree(const OpenedFile &folder, const ItemOwners &owners, std::string *error);

#endif
