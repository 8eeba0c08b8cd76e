// Reaching a domain's folder so that nobody else can redirect what is done
// there: the folders are walked one by one from "/" without following links
// (openat with O_NOFOLLOW), and every later step works relative to the
// folder's descriptor. A symbolic link on the way is followed only when no
// one but root or the running user could have made it. Root changing a
// user's list (sudo keeps XDG_CONFIG_HOME) can then never be led into a
// folder of its own. Calls go through the table of CFPreferencesFileOps.h.
#ifndef LOGINNOTICE_PREFERENCESWALK_H
#define LOGINNOTICE_PREFERENCESWALK_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace prefs {

// Who must own what a list and its folders are made of, for a list to be
// believed (the login-item lists: whoever can change one chooses what starts).
enum class TrustRule {
    kNone = 0,
    // Owned by root or the effective user, writable by no group or others,
    // from "/" down to the file.
    kOwnList = 1,
    // The same with root alone as owner.
    kAllUsersList = 2,
};

// Why a file or folder whose lstat-like status is st fails rule, naming it
// by path ("/x is owned by uid 5, not root", "/x is writable by others"),
// or "". A root-owned folder with the sticky bit passes although others may
// write in it: they cannot remove or replace what is not theirs, and what
// is theirs fails the owner check. A link is checked for its owner only.
std::string RuleProblem(const std::string &path, const struct stat &st, TrustRule rule);

// The result of a walk: a descriptor (O_PATH) of the folder, or -1 with
// error (errno) and problem set. problem is "" when the folder is missing
// (error ENOENT, with create false); otherwise one phrase: a
// link refused ("/home/u/link is a symbolic link in a folder that uid 1000
// can change; it is not followed"), a rule's reason, or the failed call's
// error text ("cannot check PATH (ERROR)" under a rule).
struct Walked {
    int fd = -1;
    int error = 0;
    std::string problem;
    bool refused = false;  // problem is a refusal or a rule's reason, not a call's error text
    bool failedRule = false;  // a folder or link on the way failed rule (not a call that failed)
};

// Walks to the absolute folder. With create, missing folders are made with
// mode; made by root in a folder owned by someone else, a folder takes
// that folder's owner and group. rule applies to "/" and every folder and
// link on the way.
Walked WalkToFolder(const std::string &folder, bool create, mode_t mode, TrustRule rule);

}  // namespace prefs

#endif
