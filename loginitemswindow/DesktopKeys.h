// Reading an autostart entry's keys without waiting on it: a FIFO or a
// device put where an entry is expected must not hang the window.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_DESKTOPKEYS_H
#define LOGINNOTICE_LOGINITEMSWINDOW_DESKTOPKEYS_H

#include <string>

#include <glib.h>

// Loads the regular file at path (at most 1 MiB) into keys with flags; it
// must hold a [Desktop Entry] group. False with *error, a technical phrase
// ("it is not a regular file", "not a desktop entry (...)", errno's words).
[[nodiscard]] bool ReadDesktopKeys(const std::string &path, GKeyFile *keys, GKeyFileFlags flags, std::string *error);

#endif
