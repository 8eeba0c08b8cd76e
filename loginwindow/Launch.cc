#include "Launch.h"

#include "EachUserDelivery.h"
#include "HideWindows.h"
#include "ItemPath.h"
#include "LaunchItem.h"
#include "LoginItemsNames.h"
#include "NormalPath.h"
#include "ShownText.h"
#include "StartPlan.h"
#include "StoredList.h"
#include "TrustedList.h"
#include "TurnedOff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace {

struct Item {
    std::string path;  // as stored
    bool hide;
    bool allUsers;     // from the all-users list, whose rule its files must pass
    bool off = false;  // turned off: listed, started by no login
};

// An item whose desktop entry asks to start some seconds after the others:
// decided with them, started once its time has come.
struct Delayed {
    Item item;
    LaunchPlan plan;
};

// What begins each line on standard error: the name this program was run by.
std::string gName;

void Skip(const std::string &what, const std::string &why) {
    std::fprintf(stderr, "%s: skipped %s: %s\n", gName.c_str(), what.c_str(), why.c_str());
}

// An item that cannot start. why names any path in it through ShownPath
// already; the stored path is shown here.
void SkipItem(const std::string &path, const std::string &why) { Skip(ShownPath(path), why); }

// The entries of one list that name an item, in list order. Entries that
// name none are reported and left out; false when any was. The all-users
// list's entries for each user start from each user's own copy instead.
[[nodiscard]] bool CollectItems(const Scope &scope, const CFOwned &list, std::vector<Item> *items) {
    bool whole = true;
    for (CFIndex i = 0; i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        if (scope.allUsers && IsEachUserEntry(entry)) continue;
        auto skipEntry = [&](const char *why) {
            Skip("the entry at index " + std::to_string(i) + " of " + ListName(scope), why);
            whole = false;
        };
        CFTypeRef path = CFGetTypeID(entry) == CFDictionaryGetTypeID()
                             ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey)
                             : nullptr;
        std::string text;
        if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID()) {
            skipEntry("it has no \"Path\" text");
        } else if (!StringToUtf8(static_cast<CFStringRef>(path), &text)) {
            // Cut at the NUL, the path would start another item in its place.
            skipEntry("its path holds a NUL character");
        } else if (text.empty()) {
            skipEntry("its path is empty");
        }
        if (text.empty()) continue;
        CFTypeRef hide = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemHideKey);
        items->push_back({text, hide == kCFBooleanTrue, scope.allUsers, IsTurnedOff(entry)});
    }
    return whole;
}

// A listed bundle that is not stored in its normal form: the launcher starts
// it all the same, but an application that removes its own entries looks
// for its bundle's real path and would never find this one.
void WarnOfOtherForm(const Item &item, const std::string &full) {
    struct stat st;
    std::string normal, problem;
    PathForm form;
    if (!MakeNormalItemPath(full, &normal, &form, &problem) || normal == item.path) return;
    if (::stat(normal.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::fprintf(stderr,
                 "%s: warning: %s is listed by another path than its bundle's real path; "
                 "an application that removes its own entry removes %s\n",
                 gName.c_str(), ShownPath(item.path).c_str(), ShownPath(normal).c_str());
}

// The line --dry-run prints for an item that would start; the all-users
// list's items say so, the user's own do not.
void PrintDryRun(const Item &item, const LaunchPlan &plan) {
    std::string line = ShownText(item.path) + ": " + DescribeWords(plan.words);
    if (!plan.folder.empty()) line += " (in " + ShownText(plan.folder) + ")";
    if (!plan.terminal.empty()) line += " (in the terminal " + ShownText(plan.terminal) + ")";
    if (item.hide) line += " (hidden)";
    if (plan.delay > 0) line += " (after " + std::to_string(plan.delay) + " s)";
    if (item.allUsers) line += " (all users)";
    std::printf("%s\n", line.c_str());
}

// The line --dry-run prints for an item turned off, in place of its
// command: what was asked for, not a fault, so nothing about the item is
// checked.
void PrintTurnedOff(const Item &item) {
    std::string line = ShownText(item.path) + ": turned off (Disabled)";
    if (item.allUsers) line += " (all users)";
    std::printf("%s\n", line.c_str());
}

// Starts a planned item now; its windows are hidden with those of hidden.
[[nodiscard]] bool StartPlanned(const Item &item, const LaunchPlan &plan, std::vector<HiddenItem> *hidden,
                                std::string *error) {
    pid_t pid = 0;
    if (!StartLaunchPlan(plan, &pid, error)) return false;
    if (item.hide) hidden->push_back({pid, plan.windowClasses, ShownPath(item.path)});
    return true;
}

// Decides on one item and starts it, or with dryRun prints what would
// start: both runs go through the same decision. An item with a delay is
// kept in *delayed instead, to start when its time comes. False with *error
// saying why it was skipped.
[[nodiscard]] bool StartItem(const Item &item, const std::string &full, bool dryRun,
                             std::vector<HiddenItem> *hidden, std::vector<Delayed> *delayed, std::string *error) {
    LaunchPlan plan;
    if (!PlanLaunchItem(full, OwnersFor(item.allUsers), &plan, error)) return false;
    if (dryRun) {
        WarnOfOtherForm(item, full);
        PrintDryRun(item, plan);
        return true;
    }
    if (plan.delay > 0) {
        delayed->push_back({item, std::move(plan)});
        return true;
    }
    return StartPlanned(item, plan, hidden, error);
}

void HideWindows(const std::vector<HiddenItem> &hidden) {
    std::string problem;
    if (!hidden.empty() && !StartHidingWindows(hidden, gName, &problem)) {
        std::fprintf(stderr, "%s: the items flagged Hide start shown: %s\n", gName.c_str(), problem.c_str());
    }
}

// Sleeps until seconds after since (CLOCK_MONOTONIC), through signals.
void SleepUntil(const struct timespec &since, int seconds) {
    struct timespec due = since;
    due.tv_sec += seconds;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

// Starts the delayed items, shortest delay first (list order among equal
// ones), each that many seconds after since: every other item has started
// by then. False when any could not start, each said on standard error.
[[nodiscard]] bool StartDelayed(std::vector<Delayed> *delayed, const struct timespec &since) {
    std::stable_sort(delayed->begin(), delayed->end(),
                     [](const Delayed &a, const Delayed &b) { return a.plan.delay < b.plan.delay; });
    bool whole = true;
    std::vector<HiddenItem> hidden;
    for (const Delayed &waiting : *delayed) {
        SleepUntil(since, waiting.plan.delay);
        std::string problem;
        if (!StartPlanned(waiting.item, waiting.plan, &hidden, &problem)) {
            SkipItem(waiting.item.path, problem);
            whole = false;
        }
    }
    HideWindows(hidden);
    return whole;
}

// Delivers the all-users list's entries for each user that this user has
// not had yet into the user's own list, or with dryRun says what it would
// deliver, one line each on standard output. False when an entry or the
// delivery failed, said on standard error.
[[nodiscard]] bool Deliver(const CFOwned &allUsersList, bool dryRun, std::vector<Delivery> *delivered) {
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = FindEachUserEntries(static_cast<CFArrayRef>(allUsersList.get()), &faults);
    for (const EntryFault &fault : faults) {
        Skip("the entry at index " + std::to_string(fault.index) + " of " + ListName(ScopeFor(true)), fault.why);
    }
    std::string problem;
    bool done = dryRun ? PlanDeliveries(entries, delivered, &problem)
                       : DeliverEachUserEntries(entries, delivered, &problem);
    if (!done) {
        std::fprintf(stderr, "%s: delivering the all-users list's entries for each user failed: %s\n", gName.c_str(),
                     problem.c_str());
    }
    if (dryRun) {
        std::string own = ListName(ScopeFor(false));
        for (const Delivery &delivery : *delivered) {
            std::string path = ShownText(delivery.entry.path);
            if (delivery.withdrawal) {
                if (delivery.listed) std::printf("would take back %s from %s\n", path.c_str(), own.c_str());
            } else if (delivery.listed) {
                std::printf("would record %s as delivered; %s holds it already\n", path.c_str(), own.c_str());
            } else {
                std::printf("would deliver %s to %s\n", path.c_str(), own.c_str());
            }
        }
    }
    return done && faults.empty();
}

}  // namespace

bool LaunchLoginItems(bool dryRun, const std::string &name) {
    gName = name;
    // A session manager names the autostart program it runs, and startup
    // notification the launch it tracks; both belong to this run, and an
    // item that took them over would pose as the launcher.
    unsetenv("DESKTOP_AUTOSTART_ID");
    unsetenv("DESKTOP_STARTUP_ID");
    // The desktop entry this run was started from, when GLib started it:
    // an item left with them would name the launcher's entry as its own.
    unsetenv("GIO_LAUNCHED_DESKTOP_FILE");
    unsetenv("GIO_LAUNCHED_DESKTOP_FILE_PID");
    std::vector<Item> items;
    bool whole = true;
    // Which all-users list a login reads depends on XDG_CONFIG_DIRS, and a
    // desktop that puts a folder of the user's first there (Plasma) has it
    // read from a later one: the dry run names the file, and what it
    // passed over.
    if (dryRun) {
        std::string passedOver = AllUsersFoldersPassedOver();
        std::printf("%s is read%s\n", ListName(ScopeFor(true)).c_str(),
                    passedOver.empty() ? "" : ("; passed over in XDG_CONFIG_DIRS: " + passedOver).c_str());
    }
    // Each list's state, by allUsers: both are read before the delivery
    // and said of in list order after it.
    bool trusted[2] = {false, false}, readable[2] = {false, false};
    CFOwned lists[2];
    std::string problems[2];
    for (bool allUsers : {true, false}) {
        Scope scope = ScopeFor(allUsers);
        // Whoever could write a list that is not trusted would choose what
        // starts here; the other list does not depend on it.
        // The rule is checked on the folders and file the list is read
        // from, so nothing can be swapped in between.
        RequireTrustedList(scope);
        std::string distrust;
        if (!CheckListTrusted(scope, &distrust)) {
            std::fprintf(stderr, "%s: not starting the items of %s: %s\n", gName.c_str(), ListName(scope).c_str(),
                         distrust.c_str());
            whole = false;
            continue;
        }
        trusted[allUsers] = true;
        readable[allUsers] = CopyStoredList(scope, &lists[allUsers], &problems[allUsers]);
    }
    // Only from a trusted all-users list, and only into a trusted list of
    // the user's own, which is read again once the delivery is made.
    std::vector<Delivery> delivered;
    if (readable[true] && readable[false]) {
        whole = Deliver(lists[true], dryRun, &delivered) && whole;
        if (!dryRun && !delivered.empty()) {
            readable[false] = CopyStoredList(ScopeFor(false), &lists[false], &problems[false]);
        }
        // What the dry run would take back starts no more.
        if (dryRun) lists[false] = ListAfterWithdrawals(static_cast<CFArrayRef>(lists[false].get()), delivered);
    }
    for (bool allUsers : {true, false}) {
        if (!trusted[allUsers]) continue;
        if (!readable[allUsers]) {
            std::fprintf(stderr, "%s: %s; none of its items were started\n", gName.c_str(),
                         problems[allUsers].c_str());
            whole = false;
            continue;
        }
        whole = CollectItems(ScopeFor(allUsers), lists[allUsers], &items) && whole;
    }
    // What the dry run would deliver starts from the user's own list.
    for (const Delivery &delivery : delivered) {
        if (dryRun && !delivery.withdrawal && !delivery.listed) items.push_back({delivery.entry.path, delivery.entry.hide, false});
    }

    std::set<std::string> seen;
    std::vector<HiddenItem> hidden;
    std::vector<Delayed> delayed;
    // Delays count from here, when the lists have been read.
    struct timespec since = {};
    ::clock_gettime(CLOCK_MONOTONIC, &since);
    for (const Item &item : items) {
        // Not a skip: the list says not to start it. It is not seen
        // either, so another list's listing of the item still starts it.
        if (item.off) {
            if (dryRun) PrintTurnedOff(item);
            continue;
        }
        std::string full, problem;
        if (!MakeFullPath(item.path, &full, &problem)) {
            SkipItem(item.path, problem);
            whole = false;
            continue;
        }
        bool started = false;
        // Whatever an item turns out to be, it is skipped alone: the items
        // after it still start.
        try {
            std::string identity = ItemIdentity(full);
            if (seen.count(identity) != 0) continue;
            bool startedHere = StartItem(item, full, dryRun, &hidden, &delayed, &problem);
            // A listing skipped (an all-users one its owner may not pass,
            // say) leaves the item to a later listing of it.
            if (startedHere) seen.insert(identity);
            started = startedHere;
        } catch (const std::exception &error) {
            problem = std::string("it could not be read (") + ShownText(error.what()) + ")";
        } catch (...) {
            problem = "it could not be read";
        }
        if (!started) {
            SkipItem(item.path, problem);
            whole = false;
        }
    }
    HideWindows(hidden);
    if (!delayed.empty()) whole = StartDelayed(&delayed, since) && whole;
    return whole;
}
