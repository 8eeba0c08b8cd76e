// A command line as a person types it, and as a desktop entry's Exec line
// holds it: the two are turned into each other so that an entry the window
// writes starts exactly the words typed, and reads back as they were.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_EXECLINE_H
#define LOGINNOTICE_LOGINITEMSWINDOW_EXECLINE_H

#include <string>
#include <vector>

// The Exec line for words, as the desktop entry rules quote it: a word with
// a reserved character in double quotes (", `, $ and \\ escaped), and every
// '%' doubled so that none is taken for a field code.
std::string ExecLine(const std::vector<std::string> &words);

// The Exec line as the command a person typed: each %% back to %. False
// when it holds a field code (%U, %f...) that a rewrite would lose.
bool CommandOfExec(const std::string &exec, std::string *command /* out */);

// Splits command as a shell would (quotes, backslashes), as GLib splits an
// Exec line. False with *error, a sentence in the user's language.
[[nodiscard]] bool SplitCommand(const std::string &command, std::vector<std::string> *words /* out */,
                                std::string *error);

#endif
