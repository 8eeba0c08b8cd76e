// Text from a login-item list shown on a terminal. A stored path is outside
// input: a newline in it would forge report lines, an escape sequence would
// drive the terminal, a bidirectional override would show other text than
// is stored. Such text is shown quoted and escaped, so one entry is one
// block and what is shown is what is stored; ordinary text is unchanged.
//
// The rule: text that needs no escaping is shown as it is, and is then
// literal (a backslash is a backslash). Any other text is shown in double
// quotes with C-style escapes: \" \\ \n \r \t, \xHH for another control
// byte (C0, DEL) and for a byte that is not UTF-8, \uHHHH for a C1 control
// or a bidirectional mark. An unquoted value is literal, a quoted one is
// escaped; text beginning with '"' is always quoted, so the two never meet.
//
// Output is UTF-8 whatever the locale. A terminal set to another character
// set reads those bytes as its own characters, and some of them are
// controls there (0x9B, the second byte of U+011B, is CSI in ISO-8859-1);
// so where the locale's character set (LC_CTYPE) is not UTF-8, the C and
// POSIX locales' ASCII included, every byte past ASCII counts as unsafe and
// is written \xHH.
#ifndef LOGINNOTICE_SHOWNTEXT_H
#define LOGINNOTICE_SHOWNTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The code point of the UTF-8 sequence at text[at] in *codePoint, and the
// sequence's length; 0 when the bytes there are not well-formed UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate,
// anything above U+10FFFF).
size_t DecodeUtf8At(std::string_view text, size_t at, uint32_t *codePoint /* out */);

// True when all of text is well-formed UTF-8 (DecodeUtf8At).
bool IsUtf8(std::string_view text);

// True for a code point that must not reach a terminal as itself: a C0 or
// C1 control character, DEL, or a bidirectional override or isolate
// (U+202A-U+202E, U+2066-U+2069).
bool IsUnsafeToShow(uint32_t codePoint);

// True when the current locale's character set is UTF-8.
bool LocaleIsUtf8();

// True when text holds a code point IsUnsafeToShow or a byte that is not
// UTF-8, or, where the locale is not UTF-8, any byte past ASCII.
bool HoldsUnsafeText(std::string_view text);

// True when HoldsUnsafeText, or text begins with '"' (which would pass for
// the quoted form).
bool NeedsEscaping(std::string_view text);

// text with the escapes described above and quote written \<quote>, without
// the surrounding quotes; also the body of bash's $'...' (quote '\'').
std::string EscapedText(std::string_view text, char quote);

// text as it is when it needs no escaping; otherwise quoted and escaped as
// described above.
std::string ShownText(std::string_view text);

// ShownText for a message: a path over 200 bytes keeps its first and last
// 96 bytes (cut at character boundaries) around "...", and is followed by
// its length: "/aaa...zzz (4096 bytes)".
std::string ShownPath(std::string_view path);

#endif
