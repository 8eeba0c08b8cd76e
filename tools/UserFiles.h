// One user's own login-item list and record of deliveries, read by root as
// that user: with the user's file-system identity and groups, under the
// rule the user's own login reads them by. Root reads nothing the user
// could not read, follows no link the user could not follow, and reaches
// homes that only their owner can enter (a network file system's).
#ifndef LOGINNOTICE_TOOLS_USERFILES_H
#define LOGINNOTICE_TOOLS_USERFILES_H

#include "CFText.h"
#include "LoginUsers.h"

#include <string>

struct UserFiles {
    bool readable = false;
    std::string reason;  // why not, when not readable
    CFOwned list, record;
};

// Reads user's list and record from <home>/.config (a user's own
// XDG_CONFIG_HOME cannot be known outside their session) into *files, as
// bounded as any read of a list. Needs root. False with *error only when
// the user's identity cannot be taken or root's taken back; the process
// must then stop.
[[nodiscard]] bool ReadUserFiles(const LoginUser &user, UserFiles *files /* out */, std::string *error);

#endif
