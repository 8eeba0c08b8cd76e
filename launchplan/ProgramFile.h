// Whether a file reached by the item walk (ItemWalk.h) is a program a login
// may start.
#ifndef LOGINNOTICE_LAUNCHPLAN_PROGRAMFILE_H
#define LOGINNOTICE_LAUNCHPLAN_PROGRAMFILE_H

#include "ItemWalk.h"

#include <string>

// Checks program, reached with the program rule: a regular file we may run,
// that the kernel runs itself (an ELF file, or a script whose #! line names
// its interpreter; an interpreter given by a full path must pass owners'
// rule too, since it decides what the script does), and not the login
// window itself. *script says it runs through its #! line. False with
// *error the bare reason ("it is not executable", "it is not a program this
// system can run (a script needs a #! line)", "it is the login window
// itself, which would start every item again", or the interpreter's fault).
[[nodiscard]] bool CheckProgramFile(const OpenedFile &program, const ItemOwners &owners, bool *script /* out */,
                                    std::string *error);

#endif
