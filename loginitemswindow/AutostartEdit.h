// Changes to the desktop's autostart entries, made as the desktops' own
// startup tools make them, so that each tool shows what the others did:
// an entry is turned off by a copy with Hidden=true in the user's
// ~/.config/autostart (the XDG override), and a command of the user's own
// is a desktop entry there. Every file is written whole beside its final
// name and renamed into place, mode 0644.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTEDIT_H
#define LOGINNOTICE_LOGINITEMSWINDOW_AUTOSTARTEDIT_H

#include <string>

// Turns the autostart entry at entryPath (one of AutostartFolders()'s
// *.desktop files) off or on for this user. Off: the user's entry of that
// file name gets Hidden=true; a system entry gets one, a copy of it (Name,
// Exec and every other key kept) with Hidden=true. On: Hidden and the
// desktops' enabled keys that say false are taken out of the user's entry;
// one that is then only a copy of the system entry it overrides is removed,
// and a system entry that is off itself is overridden with Hidden=false.
[[nodiscard]] bool SetAutostartTurnedOff(const std::string &entryPath, bool off, std::string *error);

// A command started at login, as a desktop entry of the user's: Name, Exec,
// Comment and X-GNOME-Autostart-Delay.
struct CustomCommand {
    std::string name;     // what the window and the desktops' tools show
    std::string command;  // a command line, split as a shell splits it (quotes, backslashes), run without one
    std::string comment;  // "" for none
    int delay = 0;        // seconds after login; 0 at once
};

// The longest delay a command may be given.
constexpr int kLongestCommandDelay = 3600;

// Writes command as a new entry in ~/.config/autostart, named after its
// name (a file name no autostart folder holds yet, so that it overrides
// no system entry; never an existing file), *writtenPath its path. False
// with *error when the name is empty, a text holds a line break or another
// control character, the command line cannot be split or names no program,
// the delay is below 0 or above kLongestCommandDelay, or the file cannot be
// written.
[[nodiscard]] bool AddCustomCommand(const CustomCommand &command, std::string *writtenPath /* out */,
                                    std::string *error);

// Reads an entry of the user's (an AutostartEntry that is editable) back
// as the command it holds: the Exec line's words joined as a shell would
// take them.
[[nodiscard]] bool ReadCustomCommand(const std::string &path, CustomCommand *out /* out */, std::string *error);

// Rewrites the user's entry at path with command's name, command line,
// comment and delay, keeping every other key (and its comments). A changed
// name or comment drops that key's translations, which would hide it.
[[nodiscard]] bool EditCustomCommand(const std::string &path, const CustomCommand &command, std::string *error);

// Whether the entry at path is a plain command of the user's that the
// window may edit: in ~/.config/autostart, overriding no system entry, an
// application with an Exec line whose words split.
bool IsEditableCommand(const std::string &path);

#endif
