/*
 * Turns the planner's verdict on an item into one sentence, looked up through gettext at each
 * call, so the language is the one in force then. Explain in ShownItems.cc passes the item's state
 * as problem, and CollectShownItems asks again with a launcher reason when the launcher itself
 * will not run. Cases with a %s fill in subject; problem is used only after the switch.
 */
#include "ReasonText.h"

#include "ShownText.h"
#include "Translate.h"

std::string ReasonSentence(PlanReason reason, const std::string &subject, const std::string &problem) {
    // There is no default label, so a compiler that warns of unhandled enumerators can point out a
    // new reason without a sentence.
    switch (reason) {
    case PlanReason::kMissing:
        return _("It does not exist.");
    case PlanReason::kNotInstalled:
        // With subject "foo" the untranslated result is "The program foo is not installed."; an
        // empty subject would leave a gap there.
        return FormatText(_("The program %s is not installed."), subject.c_str());
    case PlanReason::kTurnedOff:
        return _("Turned off.");
    case PlanReason::kNotForDesktop:
        return _("Not for this desktop.");
    case PlanReason::kAtLogout:
        return _("Runs when the session ends, not at login.");
    case PlanReason::kWaitsForFile:
        return FormatText(_("Not started until the file %s exists."), subject.c_str());
    case PlanReason::kStoppedByFile:
        return FormatText(_("Not started while the file %s exists."), subject.c_str());
    case PlanReason::kNoTerminal:
        return _("It runs in a terminal, and no terminal is installed.");
    case PlanReason::kNotTrusted:
        return _("Another user could change what it starts, so it is not started.");
    case PlanReason::kNotAProgram:
        return _("It is not a program.");
    case PlanReason::kBadDesktopEntry:
        return _("Its desktop entry cannot start a program.");
    case PlanReason::kNoProgram:
        return _("Its command names no program.");
    case PlanReason::kRelativeProgram:
        return _("Its command names the program by a relative path; give its full path or just its name.");
    case PlanReason::kInterpreterMissing:
        return FormatText(_("The program %s that runs this script is not installed."), subject.c_str());
    case PlanReason::kBadBundle:
        return _("It is not a complete application bundle.");
    case PlanReason::kFolderMissing:
        return _("The folder it runs in is missing.");
    case PlanReason::kTooLong:
        return _("Its command line is too long to start.");
    case PlanReason::kUnreadable:
        return _("It could not be checked.");
    case PlanReason::kEarlierListing:
        return _("Started already by the same item listed earlier.");
    case PlanReason::kListNotTrusted:
        return _("Another user could change its list, so none of the list's items start.");
    case PlanReason::kBadEntry:
        return _("The entry names no item.");
    case PlanReason::kIsLauncher:
        return _("It is the program that starts login items.");
    // This and the other kLauncher reasons come from LauncherStarts and replace the sentence of
    // items that would otherwise start.
    case PlanReason::kLauncherOff:
        return _("Your login items do not start: the Login Items autostart entry is turned off. Turn it on "
                 "among the autostart entries.");
    // LauncherStarts also gives this reason for an entry that exists but starts nothing for a
    // cause it has no closer reason for.
    case PlanReason::kLauncherMissing:
        return _("Your login items do not start: no autostart entry starts them. Install the loginitems "
                 "package, or run \"loginitems launch\" at login.");
    case PlanReason::kLauncherNotForDesktop:
        return _("Your login items do not start on this desktop: the Login Items autostart entry is not for it.");
    case PlanReason::kTildeNotExpanded:
        return _("Its path begins with a ~ that was not expanded to your home folder.");
    case PlanReason::kLauncherCondition:
        return _("Your login items do not start: the desktop holds the Login Items autostart entry back by the "
                 "condition it sets on a file.");
    case PlanReason::kEachUser:
        return _("Delivered once to each user's own list.");
    case PlanReason::kOther:
        break;
    }
    // Reached for kOther. The format adds the full stop, so problem should come without one: "bad
    // key" gives "It cannot start: bad key."
    return FormatText(_("It cannot start: %s."), ShownText(problem).c_str());
}
