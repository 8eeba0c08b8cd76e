// Reading a file that a login item names, whatever is found at its path.
#ifndef LOGINNOTICE_LAUNCHPLAN_READITEMFILE_H
#define LOGINNOTICE_LAUNCHPLAN_READITEMFILE_H

#include <cstddef>
#include <string>
#include <sys/stat.h>

// Reads the regular file at path (links followed) into *bytes, at most limit
// bytes. The file is opened before anything is asked of it and never waits:
// a FIFO or device swapped in at the path is refused, not read. *opened
// (may be null) receives what fstat said of the file read, for checks on
// that same file. False, with *bytes empty, and *error saying why it was not
// read ("it is not a regular file", "it is larger than LIMIT bytes", the
// system's reason).
[[nodiscard]] bool ReadItemFile(const std::string &path, size_t limit, std::string *bytes /* out */,
                                struct stat *opened /* out */, std::string *error);

#endif
