// Reading the rest of an open file whole, but never more than a cap: a file
// in a bundle or a domain file may be anything its owner put there, and
// may grow while it is read.
#ifndef LOGINNOTICE_BOUNDEDREAD_H
#define LOGINNOTICE_BOUNDEDREAD_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// The call each read goes through: ::read, or the preferences service's
// table entry (CFPreferencesFileOps.h) so that tests can fault it.
using ReadCall = ssize_t (*)(int fd, void *buffer, size_t count);

// Reads fd to its end into *bytes, retrying reads that a signal cut short.
// expectedSize (what fstat gave) only saves growing the buffer. False with
// errno set when a read fails, or with *pastCap when the file holds more
// than cap bytes; *bytes is then left alone.
[[nodiscard]] bool ReadBounded(int fd, size_t cap, size_t expectedSize, ReadCall read, std::string *bytes,
                               bool *pastCap);

#endif
