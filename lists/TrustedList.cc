#include "TrustedList.h"

#include "LoginItemsNames.h"
#include "ShownText.h"

namespace {

constexpr int kOwnListRule = 1;
constexpr int kAllUsersListRule = 2;

// Takes the service's reason (null when the list may be trusted), escaped
// as a whole when a path in it holds text that must not reach a terminal.
[[nodiscard]] bool CheckReason(CFStringRef reason, std::string *error) {
    if (reason == nullptr) return true;
    std::string text;
    bool whole = StringToUtf8(reason, &text);
    CFRelease(reason);
    if (!whole) text = "it cannot be checked";
    else if (HoldsUnsafeText(text)) text = ShownText(text);
    // An empty reason names no fault.
    if (text.empty()) return true;
    *error = text;
    return false;
}

}  // namespace

void RequireTrustedList(const Scope &scope) {
    _CFPreferencesSetTrustRule(kLoginItemsDomain, scope.user, scope.host,
                               scope.allUsers ? kAllUsersListRule : kOwnListRule);
}

bool CheckListTrusted(const Scope &scope, std::string *error) {
    return CheckReason(_CFPreferencesCopyTrustProblem(kLoginItemsDomain, scope.user, scope.host), error);
}

bool CheckListFileTrusted(const std::string &file, bool allUsers, std::string *error) {
    CFStringRef path = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(file.data()),
                                               static_cast<CFIndex>(file.size()), kCFStringEncodingUTF8, false);
    if (path == nullptr) {
        *error = "its place " + ShownPath(file) + " is not UTF-8";
        return false;
    }
    bool trusted = CheckReason(_CFPreferencesCopyPathTrustProblem(path, allUsers ? kAllUsersListRule : kOwnListRule),
                               error);
    CFRelease(path);
    return trusted;
}
