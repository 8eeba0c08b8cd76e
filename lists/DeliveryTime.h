// The times a delivery for each user keeps (when it was delivered,
// confirmed, withdrawn, when it ends), as the lists store them (dates in
// the platform's absolute time) and as people read and type them.
#ifndef LOGINNOTICE_LISTS_DELIVERYTIME_H
#define LOGINNOTICE_LISTS_DELIVERYTIME_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

// The time now.
CFAbsoluteTime AbsoluteTimeNow();

// at as "2026-12-24T17:00:00Z", to the second, for JSON.
std::string UtcStamp(CFAbsoluteTime at);

// at in local time as "2026-12-24 18:00", for people.
std::string LocalStamp(CFAbsoluteTime at);

// An ISO 8601 date or date and time in local time: "2026-12-24" (its
// first moment), "2026-12-24T18:00" or "2026-12-24T18:00:30". False with
// *error for anything else, a day or hour that does not exist included.
[[nodiscard]] bool ParseLocalDate(const std::string &text, CFAbsoluteTime *at /* out */, std::string *error);

#endif
