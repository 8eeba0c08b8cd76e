// Why a change to a login-item list was not saved, as the programs that
// change lists say it.
#ifndef LOGINNOTICE_LISTS_SAVEPROBLEM_H
#define LOGINNOTICE_LISTS_SAVEPROBLEM_H

#include "ListScope.h"

#include <string>

// The reason the last lock or save of the list of scope failed, as a short
// phrase: what the preferences service met ("it is locked by another
// process (pid N)"), else what can be seen of the file's folder, else why
// the file cannot be read now; "" when none of them can say.
std::string DescribeSaveProblem(const Scope &scope);

#endif
