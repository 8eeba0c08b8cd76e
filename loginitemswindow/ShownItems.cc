#include "ShownItems.h"

#include "AutostartEdit.h"
#include "AutostartEntries.h"
#include "EachUserEntry.h"
#include "ItemLook.h"
#include "ItemPath.h"
#include "LaunchItem.h"
#include "LoginItemsNames.h"
#include "MessageDetail.h"
#include "PathText.h"
#include "PlanReason.h"
#include "ReasonText.h"
#include "ShownText.h"
#include "StoredList.h"
#include "TrustedList.h"
#include "TurnedOff.h"
#include "Translate.h"

#include <exception>
#include <set>

#include <glib.h>

namespace {

// The launcher's decision on one listing: the same steps, in the same
// order, as a login takes (an earlier listing of the same item starts it).
void Decide(ShownItem *item, std::set<std::string> *seen) {
    std::string full, problem;
    if (!MakeFullPath(item->path, &full, &problem)) {
        item->state = problem;
        return;
    }
    try {
        std::string identity = ItemIdentity(full);
        if (seen->count(identity) != 0) {
            // Not a fault: the launcher starts each item once.
            item->state = "an earlier listing starts it";
            return;
        }
        LaunchPlan plan;
        item->starts = PlanLaunchItem(full, OwnersFor(item->source == ItemSource::kAllUsersList), &plan, &problem);
        item->delay = plan.delay;
        if (item->starts) seen->insert(identity);
    } catch (const std::exception &error) {
        problem = std::string("it could not be read (") + ShownText(error.what()) + ")";
    } catch (...) {
        problem = "it could not be read";
    }
    if (!item->starts) item->state = problem;
}

// The sentence and detail for an item that starts nothing, from its state.
void Explain(ShownItem *item) {
    if (item->starts) return;
    std::string subject;
    PlanReason reason = ClassifyPlanProblem(item->state, &subject);
    item->reason = ReasonSentence(reason, subject, item->state);
    item->detail = item->state;
}

bool HasDeliveryId(CFTypeRef entry) {
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) return false;
    CFTypeRef id = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kDeliveryIDKey);
    return id != nullptr && CFGetTypeID(id) == CFStringGetTypeID();
}

void CollectList(bool allUsers, std::vector<ShownItem> *items, std::set<std::string> *seen,
                 std::vector<std::string> *problems) {
    Scope scope = ScopeFor(allUsers);
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) {
        problems->push_back(WithDetail(allUsers ? _("The login items for all users cannot be read.")
                                                : _("Your login items cannot be read."),
                                       problem));
        return;
    }
    // The launcher reads a list only while it passes the trust rule.
    std::string distrust;
    bool trusted = CheckListFileTrusted(scope.file, allUsers, &distrust);
    if (!trusted) {
        problems->push_back(
            WithDetail(allUsers ? _("Another user could change the list for all users, so none of its items start.")
                                : _("Another user could change your login-item list, so none of its items start."),
                       "not starting the items of " + ListName(scope) + ": " + distrust));
    }
    for (CFIndex i = 0; i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        ShownItem item;
        item.source = allUsers ? ItemSource::kAllUsersList : ItemSource::kOwnList;
        item.index = i;
        item.entry = std::shared_ptr<const void>(CFRetain(entry), CFRelease);
        CFTypeRef path = CFGetTypeID(entry) == CFDictionaryGetTypeID()
                             ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemPathKey)
                             : nullptr;
        std::string text;
        if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID()) {
            item.state = "it has no \"Path\" text";
        } else if (!StringToUtf8(static_cast<CFStringRef>(path), &text)) {
            item.state = "its path holds a NUL character";
        } else if (text.empty()) {
            item.state = "its path is empty";
        }
        item.path = text;
        item.turnedOff = IsTurnedOff(entry);
        // An all-users row's switch works for an administrator only
        // (through pkexec); for others it shows the state, insensitive.
        item.canTurnOff = !text.empty();
        if (!text.empty()) {
            CFTypeRef hide = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemHideKey);
            item.hide = hide == kCFBooleanTrue;
            if (trusted && item.turnedOff) {
                item.state = "turned off";
            } else if (trusted && allUsers && IsEachUserEntry(entry)) {
                // Not started from this list: each user's login copies it
                // into that user's own list, once.
                item.once = true;
                item.state = "delivered to each user's own list once (EachUser)";
            } else if (trusted) {
                Decide(&item, seen);
            } else {
                item.state = "its list is not trusted: " + distrust;
            }
        }
        // A delivered copy in your own list, which the item removes once
        // it has been shown.
        if (!allUsers && HasDeliveryId(entry)) item.once = true;
        Explain(&item);
        if (item.once && allUsers) item.reason = ReasonSentence(PlanReason::kEachUser, "", item.state);
        LookUpItem(item.path, &item.name, &item.icon);
        items->push_back(item);
    }
}

// Whether the autostart entry that runs the launcher starts at login; else
// *reason and *detail say why not (a hidden entry, none, or not for this
// desktop).
bool LauncherStarts(PlanReason *reason, std::string *detail) {
    for (const std::string &folder : AutostartFolders()) {
        std::string path = folder + "/" + kLauncherEntryName;
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) continue;
        AutostartEntry entry = JudgeAutostartEntry(path);
        if (entry.starts) return true;
        bool condition = entry.reason == PlanReason::kWaitsForFile || entry.reason == PlanReason::kStoppedByFile;
        *reason = entry.reason == PlanReason::kTurnedOff        ? PlanReason::kLauncherOff
                  : entry.reason == PlanReason::kNotForDesktop ? PlanReason::kLauncherNotForDesktop
                  : condition                                  ? PlanReason::kLauncherCondition
                                                                : PlanReason::kLauncherMissing;
        *detail = ShownPath(path) + ": " + entry.state;
        return false;
    }
    *reason = PlanReason::kLauncherMissing;
    *detail = std::string("no autostart folder holds ") + kLauncherEntryName;
    return false;
}

}  // namespace

std::vector<ShownItem> CollectShownItems(std::vector<std::string> *problems) {
    std::vector<ShownItem> items;
    std::set<std::string> seen;
    CollectList(true, &items, &seen, problems);
    CollectList(false, &items, &seen, problems);
    // Both lists start only through the launcher's autostart entry: when
    // the session will not run it, no item of theirs starts.
    PlanReason launcher = PlanReason::kOther;
    std::string launcherDetail;
    if (!LauncherStarts(&launcher, &launcherDetail)) {
        for (ShownItem &item : items) {
            if (!item.starts) continue;
            item.starts = false;
            item.state = "not started at login: " + launcherDetail;
            item.reason = ReasonSentence(launcher, "", item.state);
            item.detail = launcherDetail;
        }
    }
    for (const AutostartEntry &entry : CollectAutostartEntries()) {
        ShownItem item;
        item.source = ItemSource::kAutostart;
        item.path = entry.path;
        item.name = entry.name;
        item.icon = entry.icon;
        item.starts = entry.starts;
        item.state = entry.state;
        // The window cannot read the desktop's settings: it says that it
        // starts as far as it can tell.
        item.reason = !entry.starts             ? ReasonSentence(entry.reason, entry.subject, entry.state)
                      : entry.dependsOnSetting ? _("Starts at login, unless a setting of the desktop says otherwise.")
                                               : "";
        item.detail = entry.detail;
        if (!entry.starts && item.detail.empty()) item.detail = entry.state;
        item.turnedOff = entry.turnedOff;
        item.canTurnOff = entry.readable;
        item.delay = entry.delay;
        item.editable = IsEditableCommand(entry.path);
        items.push_back(item);
    }
    return items;
}
