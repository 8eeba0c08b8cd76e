// The loginitems commands, over the store and the console report.
#ifndef LOGINNOTICE_TOOLS_COMMANDS_H
#define LOGINNOTICE_TOOLS_COMMANDS_H

#include "CommandLine.h"
#include "ExitStatus.h"
#include "NormalPath.h"

#include <string>

// Runs the command. On failure one line saying what went wrong has already
// gone to standard error. Output to standard output is left unflushed.
ExitStatus RunCommand(const CommandLine &line);

#endif
