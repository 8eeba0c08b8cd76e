#include "DeliveryTime.h"

#include "ShownText.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Seconds from the Unix epoch to the platform's reference date, 2001-01-01.
constexpr double kReferenceToUnix = 978307200.0;

std::string Format(CFAbsoluteTime at, bool utc, const char *format) {
    time_t seconds = static_cast<time_t>(at + kReferenceToUnix);
    struct tm fields;
    char text[64];
    if ((utc ? gmtime_r(&seconds, &fields) : localtime_r(&seconds, &fields)) == nullptr ||
        std::strftime(text, sizeof text, format, &fields) == 0) {
        return "?";
    }
    return text;
}

}  // namespace

CFAbsoluteTime AbsoluteTimeNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) - kReferenceToUnix + now.tv_nsec / 1e9;
}

std::string UtcStamp(CFAbsoluteTime at) { return Format(at, true, "%Y-%m-%dT%H:%M:%SZ"); }

std::string LocalStamp(CFAbsoluteTime at) { return Format(at, false, "%Y-%m-%d %H:%M"); }

bool ParseLocalDate(const std::string &text, CFAbsoluteTime *at, std::string *error) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    bool read = false;
    // %n records where the parse stopped, so trailing text is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &used) == 6) {
        read = used == 19;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &year, &month, &day, &hour, &minute, &used) ==
               5) {
        read = used == 16;
        second = 0;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3) {
        read = used == 10;
        hour = minute = second = 0;
    }
    // Signs and spaces that sscanf would let through.
    for (char c : text) read = read && ((c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T');
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;  // whatever the local rules say for that day
    time_t seconds = read ? mktime(&fields) : static_cast<time_t>(-1);
    // mktime moves a 31 April to 1 May; such a date was not meant.
    if (seconds == static_cast<time_t>(-1) || fields.tm_year != year - 1900 || fields.tm_mon != month - 1 ||
        fields.tm_mday != day || fields.tm_hour != hour || fields.tm_min != minute) {
        *error = "'" + ShownPath(text) + "' is not a date such as 2026-12-24 or 2026-12-24T18:00 (local time)";
        return false;
    }
    *at = static_cast<double>(seconds) - kReferenceToUnix;
    // The lists keep a date as whole seconds from the reference date in 32
    // bits, which end in January 2069.
    if (*at > INT32_MAX) {
        *error = "'" + ShownPath(text) + "' is not a date such as 2026-12-24 or 2026-12-24T18:00 (local time) "
                 "before 2069";
        return false;
    }
    return true;
}
