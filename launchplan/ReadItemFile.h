// Reading a file that a login item names, through the descriptor the item
// walk reached it by (ItemWalk.h).
#ifndef LOGINNOTICE_LAUNCHPLAN_READITEMFILE_H
#define LOGINNOTICE_LAUNCHPLAN_READITEMFILE_H

#include "ItemWalk.h"

#include <cstddef>
#include <string>

// Reads the regular file into *bytes, at most limit bytes. It was opened
// without waiting, so a FIFO or device is refused, never read. False, with
// *bytes empty, and *error saying why it was not read ("it is not a regular
// file", "it cannot be read (ERROR)", "it is larger than LIMIT bytes").
[[nodiscard]] bool ReadItemFile(const OpenedFile &file, size_t limit, std::string *bytes /* out */,
                                std::string *error);

#endif
