#ifndef LOGINNOTICE_PREFERENCESLOCATION_H
#define LOGINNOTICE_PREFERENCESLOCATION_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace prefs {

struct Location {
    std::string path;    // the domain file
    std::string folder;  // the folder that holds it
    std::string name;    // the file's name in it
    bool anyUser = false;
    // For every user's preferences: the entries of XDG_CONFIG_DIRS before
    // the one used that were passed over, as "ENTRY (why)" joined by "; ".
    std::string passedOver;
};

// Where (domain, user, host) is kept; NULL when user or host is not one of
// the scope values, or the domain name could leave the preferences folder
// (empty, ".", "..", or holding '/'). Every user's preferences are in the
// first entry of XDG_CONFIG_DIRS that is root's and passes the all-users
// list's rule (TrustRule::kAllUsersList), else in /etc/xdg; the current
// user's in XDG_CONFIG_HOME, else ~/.config. The answer is the calling
// thread's and stays valid until its next call.
const Location *Locate(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);

}  // namespace prefs

#endif
