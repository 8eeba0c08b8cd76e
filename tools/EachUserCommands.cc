#include "EachUserCommands.h"

#include "CheckNotice.h"
#include "DeliveryStatus.h"
#include "DeliveryTime.h"
#include "EachUserEntry.h"
#include "RunLoginWindow.h"
#include "LoginItemsNames.h"
#include "LoginUsers.h"
#include "NormalPath.h"
#include "OneTimeNotice.h"
#include "SaveProblem.h"
#include "ShownText.h"
#include "StatusReport.h"
#include "StoredList.h"
#include "TrustedList.h"
#include "UserFiles.h"

#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

ExitStatus Fail(const std::string &message) {
    std::fprintf(stderr, "loginitems: %s\n", message.c_str());
    return kExitFailure;
}

std::string SaveFailure(const Scope &scope, const std::string &what) {
    std::string reason = DescribeSaveProblem(scope);
    return "cannot " + what + ": saving " + ListName(scope) + " failed" + (reason.empty() ? "" : " (" + reason + ")") +
           (geteuid() != 0 ? "; changing it needs root, try sudo" : "");
}

// A PATH as typed and the forms an entry may hold it in: the normal form,
// and the absolute form typed when it differs.
struct PathForms {
    std::string named;
    std::vector<std::string> forms;
};

[[nodiscard]] bool MakeForms(const std::vector<std::string> &givens, std::vector<PathForms> *targets,
                             std::string *error) {
    for (const std::string &given : givens) {
        std::string typed, normal;
        PathForm form;
        if (!MakeAbsolutePath(given, &typed, error) || !MakeNormalItemPath(given, &normal, &form, error)) {
            return false;
        }
        PathForms target{ShownPath(normal), {normal}};
        if (typed != normal) target.forms.push_back(typed);
        targets->push_back(target);
    }
    return true;
}

bool Matches(const PathForms &target, const std::string &path) {
    for (const std::string &form : target.forms) {
        if (form == path) return true;
    }
    return false;
}

// The all-users list, read under its rule: what every user is handed must
// be root's.
[[nodiscard]] bool ReadAllUsersList(CFOwned *list, std::string *error) {
    Scope scope = ScopeFor(true);
    RequireTrustedList(scope);
    std::string distrust;
    if (!CheckListTrusted(scope, &distrust)) {
        *error = "cannot read " + ListName(scope) + ": " + distrust;
        return false;
    }
    return CopyStoredList(scope, list, error);
}

// Changes, in one locked write of the all-users list, every entry for
// each user whose path a PATH names: change returns the new entry (owned)
// or null to leave it, and says what it did. Every PATH must have one.
ExitStatus ChangeEachUserEntries(const Scope &scope, const std::vector<std::string> &givens, const char *verb,
                                 const std::function<CFOwned(CFDictionaryRef, const EachUserEntry &)> &change) {
    std::vector<PathForms> targets;
    std::string problem;
    if (!MakeForms(givens, &targets, &problem)) return Fail(problem);
    std::string what = std::string(verb) + " " + (targets.size() == 1 ? targets[0].named : "the deliveries");
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        return Fail(SaveFailure(scope, what));
    }
    CFOwned list;
    bool read = CopyStoredList(scope, &list, &problem);
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries =
        read ? FindEachUserEntries(static_cast<CFArrayRef>(list.get()), &faults) : std::vector<EachUserEntry>{};
    std::string missing;
    for (const PathForms &target : targets) {
        bool found = false;
        for (const EachUserEntry &entry : entries) found = found || Matches(target, entry.path);
        if (!found && missing.empty()) missing = target.named;
    }
    bool changed = false, saved = true;
    if (read && missing.empty()) {
        CFMutableArrayRef items = CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list.get()));
        for (const EachUserEntry &entry : entries) {
            bool named = false;
            for (const PathForms &target : targets) named = named || Matches(target, entry.path);
            if (!named) continue;
            auto old = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items, entry.index));
            CFOwned replacement = change(old, entry);
            if (!replacement) continue;
            CFArraySetValueAtIndex(items, entry.index, replacement.get());
            changed = true;
        }
        if (changed) {
            CFPreferencesSetValue(kLoginItemsKey, items, kLoginItemsDomain, scope.user, scope.host);
            saved = CFPreferencesSynchronize(kLoginItemsDomain, scope.user, scope.host);
        }
        CFRelease(items);
    }
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    if (!read) return Fail(problem);
    if (!missing.empty()) return Fail("no entry for each user in " + ListName(scope) + " has the path " + missing);
    if (!saved) return Fail(SaveFailure(scope, what));
    return kExitSuccess;
}

CFMutableDictionaryRef CopyEntry(CFDictionaryRef entry) {
    return CFDictionaryCreateMutableCopy(nullptr, 0, entry);
}

}  // namespace

ExitStatus ShowDeliveryStatus(const std::vector<std::string> &paths, const std::string &userName, bool json) {
    if (geteuid() != 0) return Fail("status needs root: it reads every user's own files; try sudo");
    std::vector<PathForms> targets;
    CFOwned list;
    std::string problem;
    if (!MakeForms(paths, &targets, &problem) || !ReadAllUsersList(&list, &problem)) return Fail(problem);
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = FindEachUserEntries(static_cast<CFArrayRef>(list.get()), &faults);
    std::vector<DeliveryStatus> deliveries;
    CFAbsoluteTime now = AbsoluteTimeNow();
    for (const EachUserEntry &entry : entries) {
        bool wanted = targets.empty();
        for (const PathForms &target : targets) wanted = wanted || Matches(target, entry.path);
        if (wanted) deliveries.push_back({entry, StateOf(entry, now), {}});
    }
    for (const PathForms &target : targets) {
        bool found = false;
        for (const DeliveryStatus &delivery : deliveries) found = found || Matches(target, delivery.entry.path);
        if (!found) {
            return Fail("no entry for each user in " + ListName(ScopeFor(true)) + " has the path " + target.named);
        }
    }
    for (const EntryFault &fault : faults) {
        std::fprintf(stderr, "loginitems: the entry at index %ld of %s is left out: %s\n",
                     static_cast<long>(fault.index), ListName(ScopeFor(true)).c_str(), fault.why.c_str());
    }
    std::vector<LoginUser> users;
    if (!FindLoginUsers(userName, &users, &problem)) return Fail(problem);
    // Each user's files once, whatever the number of deliveries.
    if (!deliveries.empty()) {
        for (const LoginUser &user : users) {
            UserFiles files;
            if (!ReadUserFiles(user, &files, &problem)) return Fail(problem);
            for (DeliveryStatus &delivery : deliveries) {
                delivery.users.push_back(StatusOf(delivery.entry, delivery.state, user, files));
            }
        }
    }
    if (deliveries.empty() && !json) {
        std::fprintf(stderr, "loginitems: %s holds no entry for each user\n", ListName(ScopeFor(true)).c_str());
    }
    std::string out = json ? StatusJson(deliveries) : StatusText(deliveries);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return kExitSuccess;
}

ExitStatus WithdrawDeliveries(const Scope &scope, const std::vector<std::string> &paths) {
    CFAbsoluteTime now = AbsoluteTimeNow();
    std::vector<std::string> done, already;
    ExitStatus status = ChangeEachUserEntries(
        scope, paths, "withdraw", [&](CFDictionaryRef entry, const EachUserEntry &each) -> CFOwned {
            if (each.withdrawn) {
                already.push_back(each.path);
                return nullptr;
            }
            CFMutableDictionaryRef changed = CopyEntry(entry);
            CFOwned date(CFDateCreate(nullptr, now));
            CFDictionarySetValue(changed, kWithdrawnKey, date.get());
            done.push_back(each.path);
            return CFOwned(changed);
        });
    if (status != kExitSuccess) return status;
    for (const std::string &path : done) {
        std::fprintf(stderr,
                     "loginitems: withdrew %s: nobody gets it any more, and each user's next login takes back "
                     "the entry it delivered unless they confirmed it\n",
                     ShownPath(path).c_str());
    }
    for (const std::string &path : already) {
        std::fprintf(stderr, "loginitems: %s is withdrawn already\n", ShownPath(path).c_str());
    }
    return kExitSuccess;
}

ExitStatus Redeliver(const Scope &scope, const std::vector<std::string> &paths) {
    CFAbsoluteTime now = AbsoluteTimeNow();
    std::vector<EachUserEntry> done;
    ExitStatus status = ChangeEachUserEntries(
        scope, paths, "redeliver", [&](CFDictionaryRef entry, const EachUserEntry &each) -> CFOwned {
            CFMutableDictionaryRef changed = CopyEntry(entry);
            CFOwned id(CFStringCreateWithCString(nullptr, NewDeliveryId().c_str(), kCFStringEncodingUTF8));
            CFDictionarySetValue(changed, kDeliveryIDKey, id.get());
            CFDictionaryRemoveValue(changed, kWithdrawnKey);
            done.push_back(each);
            return CFOwned(changed);
        });
    if (status != kExitSuccess) return status;
    for (const EachUserEntry &entry : done) {
        std::fprintf(stderr, "loginitems: redelivering %s: every user gets it once more at their next login\n",
                     ShownPath(entry.path).c_str());
        if (entry.until && *entry.until <= now) {
            std::fprintf(stderr, "loginitems: warning: %s expired on %s; nobody gets it until it is added again\n",
                         ShownPath(entry.path).c_str(), LocalStamp(*entry.until).c_str());
        }
    }
    return kExitSuccess;
}

bool CheckEachUserItem(const std::string &given, const std::string &path, std::string *error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        *error = "cannot add " + ShownPath(path) + " for each user: it does not exist" +
                 (given != path ? " (typed as " + ShownPath(given) + ")" : "");
        return false;
    }
    // What every user's login would start must be root's alone; anything
    // else is skipped at each login, and stays in each list for good.
    std::string why;
    if (!CheckAllUsersItem(path, &why)) {
        *error = "cannot add " + ShownPath(path) + " for each user: " + why;
        return false;
    }
    if (!IsOneTimeNotice(path)) return true;
    std::vector<std::string> problems = NoticeProblems(path);
    if (problems.empty()) return true;
    std::string all;
    for (const std::string &problem : problems) all += (all.empty() ? "" : "; ") + problem;
    *error = "cannot add " + ShownPath(path) + " for each user: the notice fails its check (" + all + ")";
    return false;
}

void SetUntilOnListed(CFOwned *list, const std::vector<std::string> &paths, CFAbsoluteTime until,
                      std::vector<bool> *changed) {
    changed->assign(paths.size(), false);
    std::vector<EntryFault> faults;
    std::vector<EachUserEntry> entries = FindEachUserEntries(static_cast<CFArrayRef>(list->get()), &faults);
    if (entries.empty()) return;
    CFMutableArrayRef items = CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list->get()));
    CFOwned date(CFDateCreate(nullptr, until));
    for (const EachUserEntry &entry : entries) {
        for (size_t i = 0; i < paths.size(); i++) {
            if (paths[i] != entry.path) continue;
            CFMutableDictionaryRef copy =
                CopyEntry(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items, entry.index)));
            CFDictionarySetValue(copy, kUntilKey, date.get());
            CFArraySetValueAtIndex(items, entry.index, copy);
            CFRelease(copy);
            (*changed)[i] = true;
        }
    }
    list->reset(items);
}
