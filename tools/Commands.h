// The loginitems commands, over the store and the console report.
#ifndef LOGINNOTICE_TOOLS_COMMANDS_H
#define LOGINNOTICE_TOOLS_COMMANDS_H

#include "CommandLine.h"
#include "ExitStatus.h"

#include <string>

// Runs the command. On failure one line saying what went wrong has already
// gone to standard error. Output to standard output is left unflushed.
ExitStatus RunCommand(const CommandLine &line);

// A relative path made absolute: the current folder, then the path's pieces
// with empty and "." pieces left out. An absolute path is returned as given.
// False, with *problem set, when the current folder cannot be found.
bool MakeAbsolutePath(const std::string &path, std::string *absolute /* out */,
                      std::string *problem /* out */);

#endif
