// Why a list's file could not be replaced, when the preferences service
// cannot say (it says why it could not read one, or take its lock).
#ifndef LOGINNOTICE_LISTS_WRITEPROBLEM_H
#define LOGINNOTICE_LISTS_WRITEPROBLEM_H

#include <string>

// Why the file cannot be replaced, as a short phrase, or "" when nothing
// wrong can be seen: the nearest folder on its path that exists must be a
// folder we may write in.
std::string DescribeWriteProblem(const std::string &file);

#endif
