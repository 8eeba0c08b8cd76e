// loginitems: lists and edits the login-item list from the command line.
#include "CommandLine.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "PkexecLine.h"
#include "StandardDescriptors.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Printed with fputs rather than as a format, so a percent sign in it would need no doubling. The
// lines are wrapped by hand. The exit status paragraph describes what main returns: kExitUsage for
// a line that does not parse or that pkexec may not run, and kExitFailure also when the output
// could not be written.
const char kHelp[] =
    "Usage: loginitems [--all-users] COMMAND [ARGUMENT...]\n"
    "List and edit the login items: the programs started when a user logs in.\n"
    "\n"
    "Commands:\n"
    "  list [--json]          print every entry (--json: a JSON array, for scripts)\n"
    "  count [--json]         print the number of entries\n"
    "  show INDEX [--json]    print the entry at INDEX (0 is the first)\n"
    "  add PATH... [--hide]   add an entry for each PATH not listed yet at the\n"
    "                         end of the list, all in one change; --hide asks\n"
    "                         for the items to be hidden once started\n"
    "  --all-users add --each-user PATH... [--until DATE]\n"
    "                         add each PATH for each user once: at their next\n"
    "                         login it is copied into their own list, which\n"
    "                         starts it until the item removes it; a PATH\n"
    "                         missing, others can change, or a notice failing\n"
    "                         its check is refused; --until ends the delivery\n"
    "                         at DATE (2026-12-24 or 2026-12-24T18:00, local)\n"
    "  --all-users status [PATH...] [--user NAME] [--json]\n"
    "                         for each user who can log in (or NAME), where\n"
    "                         each delivery for each user stands: not\n"
    "                         delivered, delivered, confirmed, withdrawn or\n"
    "                         unreadable (needs root)\n"
    "  --all-users withdraw PATH...\n"
    "                         stop delivering each PATH; each user's next login\n"
    "                         takes back the entry unless they confirmed it\n"
    "  --all-users redeliver PATH...\n"
    "                         a new delivery of each PATH: every user gets it\n"
    "                         once more\n"
    "  remove INDEX           remove the entry at INDEX\n"
    "  hide PATH...           set the Hide flag of every entry whose path is a PATH\n"
    "  unhide PATH...         clear it; both in one change\n"
    "  disable PATH...        turn off every entry whose path is a PATH: it stays\n"
    "                         listed with its keys and no login starts it\n"
    "  enable PATH...         turn them on again; both in one change\n"
    "  remove-path PATH...    remove every entry whose path is exactly a PATH,\n"
    "                         all in one change\n"
    "  launch [--dry-run]     start the items of the all-users list, then your\n"
    "                         own, as a login does (--dry-run: print what would\n"
    "                         start, one line each, and start nothing)\n"
    "  file                   print the path of the file the list is kept in\n"
    "\n"
    "A relative PATH is made absolute: the current folder is put in front of it.\n"
    "PATH is then stored in one form: an existing path as its real path (links,\n"
    "\".\", \"..\", extra '/' resolved), a bundle's executable as the bundle, a\n"
    "missing path without empty, \".\" and trailing pieces; add says so when that\n"
    "is not what was typed, and warns of a PATH that cannot start now. A PATH\n"
    "listed already, as stored or as typed, is not added again. remove-path also\n"
    "removes entries holding PATH as typed. Messages go to standard error.\n"
    "PATH need not exist; it must be valid UTF-8, at most 1023 bytes, and for add\n"
    "free of control characters; one PATH that is not refuses the whole command.\n"
    "\n"
    "Options:\n"
    "      --all-users        use the list for all users of this machine (changing\n"
    "                         it needs root) instead of your own\n"
    "      --dry-run          with a command that changes the list: make every\n"
    "                         check it makes, print the list it would leave (as\n"
    "                         list --json) and write nothing\n"
    "  -h, --help             print this help and exit\n"
    "      --version          print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the operation failed, 2 for a wrong\n"
    "command line.\n";

}  // namespace

// The steps run in a fixed order: descriptors, character set, parsing, the pkexec check, the
// command, and last the check of standard output. A line refused on the way returns before
// RunCommand, so no command has been started for it.
int main(int argc, char *argv[]) {
    // Has to come before anything opens a file: a new descriptor takes the lowest free number, so
    // with standard output closed the next file opened could become descriptor 1 and receive what
    // is printed later. A return of 0 means failure.
    if (OpenClosedStandardDescriptors() == 0) {
        // Standard error may be one of the closed ones; say it if we can.
        std::fputs("loginitems: cannot open /dev/null for a closed standard input, output or error\n", stderr);
        return kExitFailure;
    }
    // Only the character set: stored text is shown escaped where the
    // terminal's is not UTF-8. Messages and numbers stay as they are.
    std::setlocale(LC_CTYPE, "");
    // ParseCommandLine fills this, and nothing below reads it unless the parse succeeded.
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "loginitems: %s (see 'loginitems --help')\n", error.c_str());
        return kExitUsage;
    }
    // Checked on the parsed line, ahead of the branch on the command, so it covers help and
    // version too: --help run through pkexec is refused, since kHelp is not one of the edits
    // CheckPkexecLine accepts. Without PKEXEC_UID in the environment the second test is not made.
    if (RunByPkexec() && !CheckPkexecLine(line, &error)) {
        std::fprintf(stderr, "loginitems: %s\n", error.c_str());
        return kExitUsage;
    }

    // Help and version leave this as it is; RunCommand alone replaces it.
    ExitStatus status = kExitSuccess;
    if (line.command == Command::kHelp) {
        std::fputs(kHelp, stdout);
    } else if (line.command == Command::kVersion) {
        std::printf("loginitems (LoginNotice) %s\n", LOGINNOTICE_VERSION);
    } else {
        status = RunCommand(line);
    }

    // Output that could not be written is a failure, even after the command
    // itself succeeded (a full disk, a closed pipe).
    errno = 0;
    // fflush reports a failure to write the text still buffered; ferror remembers an earlier one,
    // when a full buffer was written in the middle of the command and this last flush may have
    // nothing left to do. In that second case errno can still be 0, and the message below then
    // ends without a reason.
    bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    // A command that failed keeps its own status and gets no second message. A success is turned
    // into kExitFailure, so a script that runs `list --json` into a full disk does not take the
    // cut-off output for a complete list.
    if (!flushed && status == kExitSuccess) {
        std::fprintf(stderr, "loginitems: cannot write to standard output%s%s\n",
                     errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
        return kExitFailure;
    }
    return status;
}
