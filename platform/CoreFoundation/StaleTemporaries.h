// The new files that writers killed mid-write leave beside a domain file:
// ".<name>.<random>.tmp", each as large as the list. A writer makes its new
// file only while it holds the domain's lock, so whoever holds the lock knows
// that every such file it finds belongs to a writer that is gone.
#ifndef LOGINNOTICE_STALETEMPORARIES_H
#define LOGINNOTICE_STALETEMPORARIES_H

#include <string>

namespace prefs {

// The random part of a temporary file's name: this many of kTemporaryDigits.
inline constexpr size_t kTemporaryRandomLength = 10;
inline constexpr char kTemporaryDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// ".<file name of path>.<random>.tmp"
std::string TemporaryName(const std::string &path, const std::string &random);
// Whether name is exactly such a name for path.
bool IsTemporaryName(const std::string &name, const std::string &path);

// Removes the regular files in the folder at folderFd named as the
// temporaries of the file name. Only to be called with the domain's lock
// held. Failures are ignored: a file left is only wasted space, never read.
void RemoveStaleTemporaries(int folderFd, const std::string &name);

}  // namespace prefs

#endif
