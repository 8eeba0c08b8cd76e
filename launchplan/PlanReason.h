// Why an item starts nothing, as a message id: the planner's reasons are
// technical phrases (the dry run prints them as they are, in every
// language); a person reading the window needs a short sentence in their
// own language, and the phrase as its detail.
#ifndef LOGINNOTICE_LAUNCHPLAN_PLANREASON_H
#define LOGINNOTICE_LAUNCHPLAN_PLANREASON_H

#include <string>

enum class PlanReason {
    kOther,              // none of those below: the phrase alone says it
    kMissing,            // the listed file or folder does not exist
    kNotInstalled,       // its program (subject) is not installed
    kTurnedOff,          // turned off (Disabled, Hidden=true, a desktop's enabled key)
    kNotForDesktop,      // OnlyShowIn/NotShowIn leave this desktop out
    kAtLogout,           // the desktop runs it when the session ends
    kWaitsForFile,       // a condition: started only once the file (subject) exists
    kStoppedByFile,      // a condition: not started while the file (subject) exists
    kNoTerminal,         // it runs in a terminal and none is installed
    kNotTrusted,         // another user could change what it starts
    kNotAProgram,        // a file that is not a program
    kBadDesktopEntry,    // a desktop entry that cannot start anything
    kNoProgram,          // its Exec line names no program (or an empty one)
    kRelativeProgram,    // its Exec line names its program by a relative path
    kInterpreterMissing, // the interpreter (subject) its #! line names is not installed
    kBadBundle,          // a folder that is not a complete application bundle
    kFolderMissing,      // the folder it is to run in is missing
    kTooLong,            // its command line is beyond the system's limits
    kUnreadable,         // it could not be checked
    kEarlierListing,     // an earlier listing of the same item starts it
    kListNotTrusted,     // its list could be changed by another user
    kBadEntry,           // the list's entry names no item
    kIsLauncher,         // it is the login window itself
    kLauncherOff,        // the launcher's autostart entry is turned off
    kLauncherMissing,    // no autostart entry starts the launcher
    kLauncherNotForDesktop,  // the launcher's autostart entry is not for this desktop
    kLauncherCondition,  // the launcher's autostart entry's condition on a file keeps it back
    kTildeNotExpanded,   // its path was typed with a '~' that no shell expanded
    kEachUser,           // an all-users entry delivered to each user's own list; stays last
};

// The id of a reason as the planner (and the window's own collection of
// items) words it, *subject the part a sentence names (the program not
// installed) or "". Unknown words give kOther.
PlanReason ClassifyPlanProblem(const std::string &problem, std::string *subject /* out */);

#endif
