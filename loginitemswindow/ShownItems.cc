#include "ShownItems.h"

#include "AutostartEntries.h"
#include "ItemLook.h"
#include "ItemPath.h"
#include "LaunchItem.h"
#include "LoginItemsNames.h"
#include "PathText.h"
#include "ShownText.h"
#include "StoredList.h"
#include "TrustedList.h"
#include "TurnedOff.h"

#include <exception>
#include <set>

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
        if (item->starts) seen->insert(identity);
    } catch (const std::exception &error) {
        problem = std::string("it could not be read (") + ShownText(error.what()) + ")";
    } catch (...) {
        problem = "it could not be read";
    }
    if (!item->starts) item->state = problem;
}

void CollectList(bool allUsers, std::vector<ShownItem> *items, std::set<std::string> *seen,
                 std::vector<std::string> *problems) {
    Scope scope = ScopeFor(allUsers);
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) {
        problems->push_back(problem);
        return;
    }
    // The launcher reads a list only while it passes the trust rule.
    std::string distrust;
    bool trusted = CheckListFileTrusted(scope.file, allUsers, &distrust);
    if (!trusted) problems->push_back("not starting the items of " + ListName(scope) + ": " + distrust);
    for (CFIndex i = 0; i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        ShownItem item;
        item.source = allUsers ? ItemSource::kAllUsersList : ItemSource::kOwnList;
        item.index = i;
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
        if (!text.empty()) {
            CFTypeRef hide = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemHideKey);
            item.hide = hide == kCFBooleanTrue;
            if (trusted && IsTurnedOff(entry)) {
                item.state = "turned off";
            } else if (trusted) {
                Decide(&item, seen);
            } else {
                item.state = "its list is not trusted: " + distrust;
            }
        }
        LookUpItem(item.path, &item.name, &item.icon);
        item.reason = item.state;
        items->push_back(item);
    }
}

}  // namespace

std::vector<ShownItem> CollectShownItems(std::vector<std::string> *problems) {
    std::vector<ShownItem> items;
    std::set<std::string> seen;
    CollectList(true, &items, &seen, problems);
    CollectList(false, &items, &seen, problems);
    for (const AutostartEntry &entry : CollectAutostartEntries()) {
        ShownItem item;
        item.source = ItemSource::kAutostart;
        item.path = entry.path;
        item.name = entry.name;
        item.icon = entry.icon;
        item.starts = entry.starts;
        item.state = entry.state;
        item.reason = entry.state;
        items.push_back(item);
    }
    return items;
}
