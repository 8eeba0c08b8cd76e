// The users a delivery for each user is meant for: those who can log in to
// a desktop, as the system's own tools count them.
#ifndef LOGINNOTICE_TOOLS_LOGINUSERS_H
#define LOGINNOTICE_TOOLS_LOGINUSERS_H

#include <string>
#include <vector>

#include <sys/types.h>

struct LoginUser {
    std::string name;
    uid_t uid;
    gid_t gid;
    std::string home;
    std::vector<gid_t> groups;  // every group the user is in, gid first
};

// Every user of the password database with a uid from UID_MIN to UID_MAX
// of /etc/login.defs (1000 and 60000 when it does not say), a login shell
// (not nologin, false and the like) and a home folder that is there, in
// the database's order; with only, that one user whatever their uid and
// shell. Groups are read once for all of them. False with *error when
// only names nobody.
[[nodiscard]] bool FindLoginUsers(const std::string &only, std::vector<LoginUser> *users /* out */,
                                  std::string *error);

#endif
