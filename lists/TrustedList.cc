#include "TrustedList.h"

#include "LoginItemsNames.h"
#include "ShownText.h"

namespace {

constexpr int kOwnListRule = 1;
constexpr int kAllUsersListRule = 2;

// The service's reason, escaped as a whole when a path in it holds text
// that must not reach a terminal.
std::string Reason(CFStringRef reason) {
    if (reason == nullptr) return "";
    std::string text;
    bool whole = StringToUtf8(reason, &text);
    CFRelease(reason);
    if (!whole) return "it cannot be checked";
    return HoldsUnsafeText(text) ? ShownText(text) : text;
}

}  // namespace

void RequireTrustedList(const Scope &scope) {
    _CFPreferencesSetTrustRule(kLoginItemsDomain, scope.user, scope.host,
                               scope.allUsers ? kAllUsersListRule : kOwnListRule);
}

std::string ListDistrust(const Scope &scope) {
    return Reason(_CFPreferencesCopyTrustProblem(kLoginItemsDomain, scope.user, scope.host));
}

std::string ListTrustProblem(const std::string &file, bool allUsers) {
    CFStringRef path = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(file.data()),
                                               static_cast<CFIndex>(file.size()), kCFStringEncodingUTF8, false);
    if (path == nullptr) return "its place " + ShownPath(file) + " is not UTF-8";
    std::string reason = Reason(_CFPreferencesCopyPathTrustProblem(path, allUsers ? kAllUsersListRule : kOwnListRule));
    CFRelease(path);
    return reason;
}
