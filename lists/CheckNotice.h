// What would keep a notice bundle from showing its texts.
#ifndef LOGINNOTICE_LISTS_CHECKNOTICE_H
#define LOGINNOTICE_LISTS_CHECKNOTICE_H

#include <string>
#include <vector>

// The problems of the bundle at path, one phrase each naming the file:
// its Info.plist and program, and every strings file (unreadable, a syntax
// error with its line, bytes it cannot decode, "message" or "explanation"
// missing in a language). Empty when there are none.
std::vector<std::string> NoticeProblems(const std::string &path);

#endif
