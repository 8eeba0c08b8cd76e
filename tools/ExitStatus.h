// The exit statuses of the loginitems command.
#ifndef LOGINNOTICE_TOOLS_EXITSTATUS_H
#define LOGINNOTICE_TOOLS_EXITSTATUS_H

enum ExitStatus {
    kExitSuccess = 0,
    kExitFailure = 1,  // the operation failed; one line on stderr says why
    kExitUsage = 2,    // the command line was wrong; nothing was read or changed
};

#endif
