/*
 * Carbon-style C interface for Linux, over GTK 3: nib services for the menu
 * bar, the standard alert with a modal event filter, and the Notification
 * Manager's attention request. Names, constants and argument lists follow
 * the platform's own so that code written for it compiles here unchanged.
 *
 * Everything runs on the main thread. GTK is started on the first call that
 * needs it; when no display can be opened, those calls return
 * kCarbonNoDisplayErr.
 */
#ifndef LOGINNOTICE_CARBON_H
#define LOGINNOTICE_CARBON_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ---------------------------------------------------------------
   Every status this layer returns. Each failure has its own code, and none
   is a multiple of 256: a program that exits with one of them never exits
   with 0 by truncation. */

typedef SInt32 OSStatus;
typedef SInt16 OSErr;

enum {
    noErr = 0,
    paramErr = -50,                                 /* a NULL or out-of-range argument */
    memFullErr = -108,
    kIBCarbonRuntimeCantFindNibFile = -10960,       /* no <name>.ui in the bundle's Resources */
    kIBCarbonRuntimeObjectNotOfRequestedType = -10961, /* the object is not a menu bar */
    kIBCarbonRuntimeCantFindObject = -10962,        /* the nib has no object of that name */
    kIBCarbonRuntimeCantReadNibFile = -10963,       /* the file cannot be used, or holds more than menus */
    kCarbonNoMainBundleErr = -10970,                /* the program's bundle cannot be found */
    kCarbonNoDisplayErr = -10971                    /* no display could be opened */
};

/* ---- Events ---------------------------------------------------------------- */

typedef UInt16 EventKind;
typedef UInt16 EventModifiers;

typedef struct Point {
    short v;
    short h;
} Point;

typedef struct EventRecord {
    EventKind what;
    UInt32 message;     /* keys: character code in bits 0-7, key code in bits 8-15 */
    UInt32 when;        /* ticks (1/60 s) */
    Point where;        /* pointer position, global coordinates */
    EventModifiers modifiers;
} EventRecord;

enum {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,   /* a repeated press of a key still held */
    updateEvt = 6, /* the window was drawn */
    activateEvt = 8
};

enum {
    charCodeMask = 0x000000FF,
    keyCodeMask = 0x0000FF00
};

/* EventModifiers bits. */
enum {
    activeFlag = 0x0001, /* activateEvt: set when the window became active */
    btnState = 0x0080,
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000
};

/* Character codes the alert keys produce. */
enum {
    kEnterCharCode = 3,   /* keypad Enter */
    kReturnCharCode = 13
};

/* ---- Nib services ------------------------------------------------------------
   A nib is a file "<name>.ui" of GTK's menu markup in the Resources folder of a bundle. */

typedef struct OpaqueIBNibRef *IBNibRef;

/* Opens <inNibName>.ui from the main bundle: read as the bundle's own files
   are (a regular file of at most 16 MiB, opened without waiting), and
   refused (kIBCarbonRuntimeCantReadNibFile) unless it is well-formed markup
   with <interface> at its root, elements nested at most 64 deep, and holds
   menus alone: only the elements and attributes of GTK's menu markup, no
   <object> (which would make any widget) and no type-func (which would call
   any function). Nothing in it is built yet. On success *outNibRef is a new reference, closed with
   DisposeNibReference; on failure it is NULL. */
OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef *outNibRef);
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName,
                                        IBNibRef *outNibRef);
/* Installs the menu named inName (a <menu>, <section>, <submenu> or <link>
   with that id) as the application's menu bar (shown by desktops that show
   application menus). The menu is built as a GMenuModel from our own parse;
   GtkBuilder never reads the file. */
OSStatus SetMenuBarFromNib(IBNibRef inNibRef, CFStringRef inName);
/* Closes the reference; an installed menu bar stays. */
void DisposeNibReference(IBNibRef inNibRef);
/* Private, not part of the platform: why CreateNibReference would refuse a
   nib of this text ("line 3: <object> is not part of a menu; only menus are
   read"), as a new string to release; NULL when it would open it. Needs no
   display. */
CFStringRef _CarbonCopyNibTextProblem(CFDataRef nibText);

/* ---- Standard alert ------------------------------------------------------------ */

typedef struct OpaqueDialogPtr *DialogRef;
typedef SInt16 DialogItemIndex;
typedef SInt16 AlertType;
typedef UInt32 OptionBits;

enum {
    kAlertStopAlert = 0,
    kAlertNoteAlert = 1,
    kAlertCautionAlert = 2,
    kAlertPlainAlert = 3
};

enum {
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3
};

enum { kStdCFStringAlertVersionOne = 1 };

typedef UInt16 WindowPositionMethod;
enum {
    kWindowDefaultPosition = 0,          /* left to the window manager */
    kWindowCenterMainScreen = 0x280A,
    kWindowAlertPositionMainScreen = 0x300A /* centred across, a third of the free height above */
};

/* Button text meaning "the standard label for this button". */
#define kAlertDefaultOKText ((CFStringRef)-1)

typedef struct AlertStdCFStringAlertParamRec {
    UInt32 version;
    Boolean movable;     /* an ordinary decorated window the user can move */
    Boolean helpButton;  /* not supported: must be false */
    CFStringRef defaultText;  /* the OK button; kAlertDefaultOKText for "OK" */
    CFStringRef cancelText;   /* not supported: must be NULL */
    CFStringRef otherText;    /* not supported: must be NULL */
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;     /* a WindowPositionMethod */
    OptionBits flags;
} AlertStdCFStringAlertParamRec;

/* Defaults: not movable, no help button, one OK button which is the
   default, kWindowDefaultPosition. paramErr for another version. */
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec *param, UInt32 version);

/* Makes an alert with error as its main text and explanation (may be NULL) as
   its informative text; param NULL means the defaults. The texts are copied.
   On success *outAlert is run (and disposed of) by RunStandardAlert. */
OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert);

/* Disposes of an alert that will not be run. */
void DisposeDialog(DialogRef theDialog);

typedef Boolean (*ModalFilterProcPtr)(DialogRef theDialog, EventRecord *theEvent,
                                      DialogItemIndex *itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;
ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr userRoutine);
void DisposeModalFilterUPP(ModalFilterUPP userUPP);

/* Shows the alert and runs its modal loop until it is dismissed, then
   disposes of it and sets *outItemHit to the item that dismissed it. The
   filter (may be NULL) sees key presses and releases, mouse buttons, each
   drawing of the window (updateEvt) and its activation (activateEvt) before
   GTK does; when it returns true with item 1 the alert is dismissed, and an
   event it returns true for goes no further. Closing the window from the
   window manager dismisses it as OK. */
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc,
                          DialogItemIndex *outItemHit /* receives the item */);

/* ---- Notification Manager ------------------------------------------------------ */

typedef char **Handle;
typedef unsigned char *StringPtr;
typedef struct QElem *QElemPtr;
typedef struct NMRec NMRec;
typedef NMRec *NMRecPtr;
typedef void (*NMProcPtr)(NMRecPtr nmReqPtr);
typedef NMProcPtr NMUPP;

struct NMRec {
    QElemPtr qLink;
    SInt16 qType;      /* nmType */
    SInt16 nmFlags;
    SInt32 nmPrivate;
    SInt16 nmReserved;
    SInt16 nmMark;     /* 1: mark the application (the attention request) */
    Handle nmIcon;
    Handle nmSound;    /* not played */
    StringPtr nmStr;   /* not shown */
    NMUPP nmResp;      /* not called */
    SInt32 nmRefCon;
};

enum { nmType = 8 };

/* Installs the request. While an installed request has nmMark set, the
   application's window asks for attention: under X11 it carries the urgency
   hint from its first frame on (window managers may then show
   _NET_WM_STATE_DEMANDS_ATTENTION);
   under Wayland the compositor is asked through xdg-activation when the
   request begins and whenever the window maps again, and clears it itself
   when the window gets the focus. Installing an installed request again
   changes nothing. paramErr for NULL, otherwise noErr. */
OSStatus NMInstall(NMRecPtr nmReqPtr);
/* Withdraws the request; noErr also when it was not installed. */
OSStatus NMRemove(NMRecPtr nmReqPtr);

/* ---- Test support, not part of the platform ------------------------------------ */

/* True while an installed request asks for attention (what the urgency hint
   of the application's window shows). */
Boolean _NMGetAttentionRequested(void);
/* The number of top-level entries of the installed menu bar, or -1 when
   none is installed. */
int _CarbonGetMenuBarItemCount(void);

#ifdef __cplusplus
}
#endif

#endif
