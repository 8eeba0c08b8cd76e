#include "AttentionAlert.h"

#include "CFText.h"
#include "NoticeTextLimits.h"

#include <cstdio>
#include <string>

NMRec gAttentionRequest;
Boolean gAttentionInstalled;
Boolean gUserActivated;

namespace {

void InstallAttentionRequest() {
    NMInstall(&gAttentionRequest);
    gAttentionInstalled = true;
}

void RemoveAttentionRequest() {
    NMRemove(&gAttentionRequest);
    gAttentionInstalled = false;
}

// An owned text for key from the main bundle's default table, cut to the
// notice's limit (said on stderr, since the user sees only its start); the
// key itself when there is no bundle to ask.
CFStringRef CopyAlertText(CFStringRef key) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return CFStringCreateCopy(nullptr, key);
    CFStringRef text = CFBundleCopyLocalizedString(bundle, key, nullptr, nullptr);
    std::string name, whole;
    if (text == nullptr || !CopyWholeText(key, &name) || !CopyWholeText(text, &whole) ||
        whole.size() <= NoticeTextLimit(name)) {
        return text;
    }
    std::string shown = CutNoticeText(whole, NoticeTextLimit(name));
    CFStringRef cut = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(shown.data()),
                                              static_cast<CFIndex>(shown.size()), kCFStringEncodingUTF8, false);
    if (cut == nullptr) return text;
    std::fprintf(stderr, "LoginNotice: the %s is %zu bytes, past the limit of %s; only its start is shown\n",
                 name.c_str(), whole.size(), NoticeTextLimitText(name).c_str());
    CFRelease(text);
    return cut;
}

}  // namespace

extern "C" Boolean AttentionAlertFilter(DialogRef, EventRecord *event, DialogItemIndex *itemHit) {
    if (event == nullptr) return false;
    switch (event->what) {
        case keyDown:
        case autoKey: {
            UInt8 charCode = event->message & charCodeMask;
            if ((charCode == kReturnCharCode || charCode == kEnterCharCode) && itemHit != nullptr) {
                *itemHit = kAlertStdAlertOKButton;
                return true;
            }
            return false;
        }
        case updateEvt:
            // The first drawing while another application is in front asks
            // for attention; once the user has come to the alert, drawing
            // alone never asks again.
            if (!gUserActivated && !gAttentionInstalled) InstallAttentionRequest();
            return false;
        case activateEvt:
            if (event->modifiers & activeFlag) {
                gUserActivated = true;
                if (gAttentionInstalled) RemoveAttentionRequest();
            } else if (!gAttentionInstalled) {
                InstallAttentionRequest();
            }
            return false;
        default:
            return false;
    }
}

extern "C" OSStatus RunAttentionAlert(void) {
    gAttentionRequest = NMRec{};
    gAttentionRequest.qLink = nullptr;
    gAttentionRequest.qType = nmType;
    gAttentionRequest.nmFlags = 0;
    gAttentionRequest.nmPrivate = 0;
    gAttentionRequest.nmReserved = 0;
    gAttentionRequest.nmMark = 1;  // mark the application: the attention signal
    gAttentionRequest.nmIcon = nullptr;
    gAttentionRequest.nmSound = nullptr;
    gAttentionRequest.nmStr = nullptr;
    gAttentionRequest.nmResp = nullptr;
    gAttentionRequest.nmRefCon = 0;
    gAttentionInstalled = false;
    gUserActivated = false;

    CFStringRef message = CopyAlertText(CFSTR("message"));
    CFStringRef explanation = CopyAlertText(CFSTR("explanation"));

    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);
    params.movable = true;
    params.position = kWindowAlertPositionMainScreen;

    DialogRef alert = nullptr;
    OSStatus status = CreateStandardAlert(kAlertCautionAlert, message, explanation, &params, &alert);
    if (status == noErr) {
        ModalFilterUPP filter = NewModalFilterUPP(AttentionAlertFilter);
        DialogItemIndex itemHit = 0;
        RunStandardAlert(alert, filter, &itemHit);
        DisposeModalFilterUPP(filter);
    }

    CFRelease(message);
    CFRelease(explanation);
    // Withdrawn whether or not it is installed now: nothing may keep asking
    // for attention once the alert is gone.
    RemoveAttentionRequest();
    return status;
}
