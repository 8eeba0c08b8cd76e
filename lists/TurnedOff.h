// Whether a listed entry is turned off: kept in its list with every key,
// but started by no login until it is turned on again.
#ifndef LOGINNOTICE_LISTS_TURNEDOFF_H
#define LOGINNOTICE_LISTS_TURNEDOFF_H

#include <CoreFoundation/CoreFoundation.h>

// True when entry (any list's, borrowed) is a dictionary whose "Disabled"
// is present and not false. A value that is not a boolean counts as off:
// whatever wrote it meant to turn the entry off, and starting it anyway
// would be the one choice that cannot be taken back.
bool IsTurnedOff(CFTypeRef entry);

#endif
