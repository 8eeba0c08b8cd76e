// A message and its technical detail (a path, an errno text, a key name,
// the planner's own words) in the one error string a step fails with: the
// message bar shows the message, in the user's language, and keeps the
// detail, often English, for its tooltip, as a row keeps its state's.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_MESSAGEDETAIL_H
#define LOGINNOTICE_LOGINITEMSWINDOW_MESSAGEDETAIL_H

#include <string>

// message with detail after it; detail "" adds nothing. Messages so made
// may be joined by newlines, one to a line.
std::string WithDetail(const std::string &message, const std::string &detail);

// What WithDetail joined, taken apart line by line: *message the lines'
// messages, *detail their details, each joined by newlines.
void SplitDetail(const std::string &text, std::string *message /* out */, std::string *detail /* out */);

#endif
