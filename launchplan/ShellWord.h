// One word written so that a shell reads it back as exactly that word, and
// so that showing it on a terminal is safe.
#ifndef LOGINNOTICE_LAUNCHPLAN_SHELLWORD_H
#define LOGINNOTICE_LAUNCHPLAN_SHELLWORD_H

#include <string>

// The word as it is when it holds only letters, digits and _@%+=:,./-; in
// '...' when it holds other printable text; in bash's $'...' form when it
// holds a control character (C0, DEL, C1), a bidirectional override or
// isolate, or bytes that are not UTF-8: \n \r \t \' \\, \xHH for other
// control and stray bytes, \uHHHH for C1 controls and bidirectional marks.
// The word never reaches the terminal raw in the last form.
std::string ShellWord(const std::string &word);

#endif
