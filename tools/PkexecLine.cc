#include "PkexecLine.h"

#include <cstdlib>

bool RunByPkexec() {
    // Set, even empty, is enough: the variable can only narrow what the
    // command does, so whoever sets it by hand loses nothing.
    return std::getenv("PKEXEC_UID") != nullptr;
}

bool CheckPkexecLine(const CommandLine &line, std::string *error) {
    bool edit = line.command == Command::kAdd || line.command == Command::kRemovePath ||
                line.command == Command::kHide || line.command == Command::kUnhide ||
                line.command == Command::kDisable || line.command == Command::kEnable;
    // --hide on add is left out: the window adds, then hides with 'hide'.
    // It never sets an end date either, so --until is not the window's.
    if (line.allUsers && edit && !line.hide && line.until.empty() && !line.json && !line.dryRun) return true;
    *error = "run by pkexec, loginitems makes only the Login Items window's changes to the all-users list "
             "(--all-users add [--each-user], remove-path, hide, unhide, disable and enable); nothing was done";
    return false;
}
