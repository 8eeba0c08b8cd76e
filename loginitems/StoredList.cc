/*
 * Reads one login-item list out of the preferences and hands it on as an owned array, or null when
 * nothing is stored. A Scope picks the preferences user and host to ask for. CopyStoredList reads
 * the value under that scope and turns to ReadProblem when it gets none; ListName supplies the
 * words its messages name the list by.
 */
#include "StoredList.h"

#include "PreferenceFiles.h"
#include "ShownText.h"

#include <cstring>

Scope ScopeFor(bool allUsers) {
    // The two lists differ in both halves of the key: any user on this host against the current
    // user on any host.
    return {allUsers, allUsers ? kCFPreferencesAnyUser : kCFPreferencesCurrentUser,
            allUsers ? kCFPreferencesCurrentHost : kCFPreferencesAnyHost,
            LoginItemsFilePath(allUsers)};
}

std::string ListName(const Scope &scope) {
    std::string name = scope.allUsers ? "the all-users login-item list" : "your login-item list";
    // The file's path comes from the environment (XDG_CONFIG_HOME, ...).
    if (!scope.file.empty()) name += " (" + ShownPath(scope.file) + ")";
    return name;
}

std::string ReadProblem(const Scope &scope) {
    CFOwned reason(_CFPreferencesCopyReadProblem(CFSTR("loginwindow"), scope.user, scope.host));
    std::string text;
    if (reason) StringToUtf8(static_cast<CFStringRef>(reason.get()), &text);
    // A reason may name a path (a link not followed), which comes from the
    // environment.
    return HoldsUnsafeText(text) ? ShownText(text) : text;
}

bool CopyStoredList(const Scope &scope, CFOwned *list, std::string *problem) {
    CFOwned value(CFPreferencesCopyValue(CFSTR("AutoLaunchedApplicationDictionary"),
                                         CFSTR("loginwindow"), scope.user, scope.host));
    // A null value alone cannot tell an absent list from an unreadable one, so the reason decides:
    // with one this fails, without one the list counts as absent.
    if (!value) {
        std::string reason = ReadProblem(scope);
        if (!reason.empty()) {
            *problem = "cannot read " + ListName(scope) + ": " + reason;
            return false;
        }
        list->reset();
        return true;
    }
    if (CFGetTypeID(value.get()) != CFArrayGetTypeID()) {
        *problem = ListName(scope) + " holds something other than a list of entries; "
                   "it was left as it is";
        return false;
    }
    *list = std::move(value);
    return true;
}

CFIndex CountOf(const CFOwned &list) {
    return list ? CFArrayGetCount(static_cast<CFArrayRef>(list.get())) : 0;
}

bool StringToUtf8(CFStringRef string, std::string *text) {
    // The maximum size leaves out the closing NUL, hence the 1 added. It is a worst case, so "abc"
    // gets a larger buffer that is cut back to 3 bytes below.
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    text->assign(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(string, text->data(), size, kCFStringEncodingUTF8)) {
        text->clear();
        return false;
    }
    text->resize(std::strlen(text->c_str()));
    return true;
}
