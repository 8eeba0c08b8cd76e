// Changes to the all-users list, made by the loginitems command run as root
// through pkexec: the window itself never runs as root and never builds a
// shell command line.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ALLUSERSCOMMAND_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ALLUSERSCOMMAND_H

#include <string>
#include <vector>

// Whether the window offers changes to the all-users list: the user is an
// administrator (a member of the group sudo, admin or wheel, as polkit's
// usual rules count them) and the pkexec program is at hand. Polkit still
// decides each change.
bool CanEditAllUsersList();

// The arguments after the command's path, paths after "--".
std::vector<std::string> AllUsersAddArguments(const std::string &path, bool eachUser);
std::vector<std::string> AllUsersRemoveArguments(const std::string &path);
std::vector<std::string> AllUsersHideArguments(const std::string &path, bool hide);
std::vector<std::string> AllUsersTurnOffArguments(const std::string &path, bool off);

// How a change ended: kDone with the command's messages (warnings, say),
// kRefused when authorization was refused or cancelled (nothing changed),
// kFailed with the command's or the start's error.
enum class AllUsersResult { kDone, kRefused, kFailed };
using AllUsersDone = void (*)(AllUsersResult result, const std::string &message);

// Runs `pkexec <bindir>/loginitems --all-users ARGUMENTS...` once every
// change asked for before it has ended, and returns at once; done runs in
// the main loop once it has ended.
void StartAllUsersCommand(const std::vector<std::string> &arguments, AllUsersDone done);

#endif
