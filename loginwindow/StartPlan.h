// Starting what the planner (LaunchItem.h) decided one login item starts.
#ifndef LOGINNOTICE_LOGINWINDOW_STARTPLAN_H
#define LOGINNOTICE_LOGINWINDOW_STARTPLAN_H

#include "LaunchPlan.h"

#include <string>
#include <sys/types.h>

// Starts CommandWords(plan) through SpawnDetached from the program and the
// folder the plan holds open, as they were checked: a session of its own, standard input from /dev/null, signals
// at their defaults, no descriptor but 0-2 inherited. True with *pid set;
// false with *error saying why it could not start.
[[nodiscard]] bool StartLaunchPlan(const LaunchPlan &plan, pid_t *pid /* out */, std::string *error);

#endif
