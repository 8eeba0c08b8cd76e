#include "CheckItem.h"

#include "LaunchItem.h"

#include <cstdio>

int CheckAllUsersItem(const std::string &path) {
    LaunchPlan plan;
    std::string why;
    if (PlanLaunchItem(path, OwnersFor(true), &plan, &why)) return 0;
    std::printf("%s\n", why.c_str());
    return 1;
}
