// status's output: a block per delivery with a line per user and a summary
// line, or one JSON document for scripts (an Ansible module reads it).
#ifndef LOGINNOTICE_TOOLS_STATUSREPORT_H
#define LOGINNOTICE_TOOLS_STATUSREPORT_H

#include "DeliveryStatus.h"

#include <string>
#include <vector>

// For each delivery, in the all-users list's order:
//   /opt/notices/Maintenance.app (current, until 2026-12-24 18:00; delivery ID)
//     alice (1001): confirmed 2026-12-18 10:02
//     bob (1002): unreadable: REASON
//   Maintenance.app: 1 confirmed, 1 unreadable
// (", turned off" after the dates when the entry is turned off: it is
// delivered to nobody until it is on), times in local time, deliveries
// apart by an empty line; the summary
// names only the states some user is in ("no users" when none is).
std::string StatusText(const std::vector<DeliveryStatus> &deliveries);

// {"deliveries": [{"path", "name", "id", "state" ("current", "withdrawn"
// or "expired"), "until", "withdrawn" (times or null), "disabled" (true
// when the entry is turned off), "counts" (every
// user state's name: number), "users": [{"name", "uid", "state", "time"
// (or null), "reason" (or null)}]}]}, times in UTC as
// "2026-12-24T17:00:00Z". Ends with a newline.
std::string StatusJson(const std::vector<DeliveryStatus> &deliveries);

#endif
