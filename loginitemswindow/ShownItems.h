// What the window shows: every item a login starts or would start, with the
// verdict the launcher's planner and the desktop's session give it.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_SHOWNITEMS_H
#define LOGINNOTICE_LOGINITEMSWINDOW_SHOWNITEMS_H

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <string>
#include <vector>

enum class ItemSource {
    kOwnList,       // your login-item list: the only one the window changes
    kAllUsersList,  // the all-users list, started first
    kAutostart,     // the desktop's own autostart entries, started by the session
};

struct ShownItem {
    ItemSource source;
    CFIndex index = -1;  // in its list when read; -1 for an autostart entry
    // The list's entry as read (a CFDictionary, or null for an autostart
    // entry): a change asked later finds it again by its keys when the
    // rows have moved meanwhile.
    std::shared_ptr<const void> entry;
    std::string path;    // as stored, or the autostart entry's file
    std::string name;    // a desktop entry's or bundle's name, else the file name
    std::string icon;    // an icon name or an image file; "" for none
    bool hide = false;   // the entry's Hide flag
    bool starts = false;
    std::string state;   // why it starts nothing, as the dry run says it (C locale); "" when it starts
    std::string reason;  // the same in a short translated sentence; "" when it starts, unless it
                         // starts only as far as the window can tell (a condition on a setting)
    std::string detail;  // the technical part (keys, paths, errno) for a tooltip; may be ""
    bool once = false;       // an each-user delivery in your own list: starts once
    bool turnedOff = false;  // the row's on/off switch shows off
    bool canTurnOff = false; // the row has an on/off switch (an all-users row's only an administrator's works)
    int delay = 0;           // seconds a desktop entry waits after login; 0 for none
    bool editable = false;   // a plain command in ~/.config/autostart the window may edit
};

// Both lists in the order a login goes through them (all users first, then
// yours), each item decided as the launcher decides it, then the autostart
// entries, judged by the current desktop's rules (AutostartRules.h). When
// the launcher's own autostart entry (kLauncherEntryName) is turned off,
// missing or not for this desktop, no listed item starts, and each says so
// and how to turn it on. A list that cannot be read or is not trusted adds
// one line to *problems: a sentence in the user's language with the
// technical words ("cannot read ...", "not starting the items of ...") as
// its detail (MessageDetail.h).
// Reasons are in the language of the messages' locale, made with gettext's
// current domain.
std::vector<ShownItem> CollectShownItems(std::vector<std::string> *problems /* out */);

#endif
