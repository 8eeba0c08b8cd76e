// The short sentence the window shows for a reason an item starts nothing,
// in the user's language; the planner's own words go to the detail.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_REASONTEXT_H
#define LOGINNOTICE_LOGINITEMSWINDOW_REASONTEXT_H

#include "PlanReason.h"

#include <string>

// The sentence for reason; subject is what it names (a program), and
// problem the planner's words, said as they are for kOther.
std::string ReasonSentence(PlanReason reason, const std::string &subject, const std::string &problem);

#endif
