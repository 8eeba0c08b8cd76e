#include "ListScope.h"

#include "CFText.h"
#include "LoginItemsNames.h"
#include "ShownText.h"

namespace {

UserScope UserFor(bool allUsers) { return allUsers ? kCFPreferencesAnyUser : kCFPreferencesCurrentUser; }

}  // namespace

Scope ScopeFor(bool allUsers) {
    UserScope user = UserFor(allUsers);
    return {allUsers, user, LoginItemsHostFor(user), ListFilePath(allUsers)};
}

std::string ListFilePath(bool allUsers) {
    UserScope user = UserFor(allUsers);
    CFOwned path(_CFPreferencesCopyDomainFilePath(kLoginItemsDomain, user, LoginItemsHostFor(user)));
    std::string text;
    // ListName leaves out the parentheses when it meets this "".
    if (!path || !StringToUtf8(static_cast<CFStringRef>(path.get()), &text)) return "";
    return text;
}

std::string AllUsersFoldersPassedOver() {
    CFOwned note(_CFPreferencesCopyPassedOverFolders(kLoginItemsDomain, kCFPreferencesAnyUser,
                                                     LoginItemsHostFor(kCFPreferencesAnyUser)));
    std::string text;
    if (!note || !StringToUtf8(static_cast<CFStringRef>(note.get()), &text)) return "";
    // Folder names come from the environment.
    return ShownText(text);
}

std::string ListName(const Scope &scope) {
    std::string name = scope.allUsers ? "the all-users login-item list" : "your login-item list";
    // The file's path comes from the environment (XDG_CONFIG_HOME, ...).
    if (!scope.file.empty()) name += " (" + ShownPath(scope.file) + ")";
    return name;
}
