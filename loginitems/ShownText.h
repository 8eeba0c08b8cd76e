// Text from a login-item list shown on a terminal. A stored path is outside
// input: a newline in it would forge report lines, an escape sequence would
// drive the terminal, a bidirectional override would show other text than
// is stored. Such text is shown quoted and escaped, so one entry is one
// block and what is shown is what is stored; ordinary text is unchanged.
#ifndef LOGINNOTICE_SHOWNTEXT_H
#define LOGINNOTICE_SHOWNTEXT_H

#include <string>
#include <string_view>

// True when text holds a C0 or C1 control character, DEL, a bidirectional
// override or isolate (U+202A-U+202E, U+2066-U+2069), a byte that is not
// UTF-8, or begins with '"' (which would pass for the quoted form).
bool NeedsEscaping(std::string_view text);

// text as it is when it needs no escaping; otherwise in double quotes, with
// \" \\ \n \r \t, \xHH for other control bytes and for bytes that are not
// UTF-8, and \uHHHH for C1 controls and bidirectional marks.
std::string ShownText(std::string_view text);

// ShownText for a message: a path over 200 bytes is cut to its start and
// end around "...", followed by its length ("/aaa...zzz (4096 bytes)").
std::string ShownPath(std::string_view path);

#endif
