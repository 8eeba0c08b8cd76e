// Stand-ins for the data side's edits (turning entries off, custom
// commands) until they are merged; deleted then.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_DATAEDITSSTUB_H
#define LOGINNOTICE_LOGINITEMSWINDOW_DATAEDITSSTUB_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

[[nodiscard]] bool SetListedItemTurnedOff(CFIndex index, const std::string &path, bool off, std::string *error);

[[nodiscard]] bool SetAutostartTurnedOff(const std::string &entryPath, bool off, std::string *error);

struct CustomCommand {
    std::string name, command, comment;
    int delay = 0;
};
[[nodiscard]] bool AddCustomCommand(const CustomCommand &command, std::string *writtenPath, std::string *error);
[[nodiscard]] bool ReadCustomCommand(const std::string &path, CustomCommand *out, std::string *error);
[[nodiscard]] bool EditCustomCommand(const std::string &path, const CustomCommand &command, std::string *error);

#endif
