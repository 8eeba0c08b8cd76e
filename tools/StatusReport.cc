/*
 * Turns the collected delivery states into what status prints, as text for a person or JSON for a
 * script. Both forms walk the deliveries in the order given and take their totals from Counts,
 * whose slots follow kStates. The text escapes names, paths and reasons piece by piece as it is
 * built, while the JSON takes them as they are and has SafeJsonText treat the finished document.
 */
#include "StatusReport.h"

#include "DeliveryTime.h"
#include "ListJson.h"
#include "PathText.h"
#include "ShownText.h"

#include <array>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The order here is the order of the totals in both outputs. A state added to UserState has to be
// added here too, with the size 5 raised here, in Counts and in its callers, or its users are
// listed but missing from the totals.
constexpr std::array<UserState, 5> kStates = {UserState::kConfirmed, UserState::kDelivered,
                                              UserState::kNotDelivered, UserState::kWithdrawn,
                                              UserState::kUnreadable};

// Users who are confirmed, unreadable and confirmed give {2, 0, 0, 0, 1}.
std::array<size_t, 5> Counts(const DeliveryStatus &delivery) {
    std::array<size_t, 5> counts{};
    for (const UserStatus &user : delivery.users) {
        for (size_t i = 0; i < kStates.size(); i++) counts[i] += user.state == kStates[i] ? 1 : 0;
    }
    return counts;
}

Json Time(const std::optional<CFAbsoluteTime> &at) { return at ? Json(UtcStamp(*at)) : Json(nullptr); }

}  // namespace

std::string StatusText(const std::vector<DeliveryStatus> &deliveries) {
    std::string text;
    for (const DeliveryStatus &delivery : deliveries) {
        if (!text.empty()) text += "\n";
        const EachUserEntry &entry = delivery.entry;
        text += ShownPath(entry.path) + " (" + DeliveryStateName(delivery.state);
        if (entry.withdrawn) text += " " + LocalStamp(*entry.withdrawn);
        if (entry.until) text += ", until " + LocalStamp(*entry.until);
        if (entry.off) text += ", turned off";
        text += "; delivery " + ShownText(entry.id) + ")\n";
        for (const UserStatus &user : delivery.users) {
            text += "  " + ShownText(user.name) + " (" + std::to_string(user.uid) + "): " + UserStateName(user.state);
            if (user.at) text += " " + LocalStamp(*user.at);
            if (!user.reason.empty()) text += ": " + ShownText(user.reason);
            text += "\n";
        }
        std::string summary;
        std::array<size_t, 5> counts = Counts(delivery);
        for (size_t i = 0; i < kStates.size(); i++) {
            // Totals of {2, 0, 0, 0, 1} become "2 confirmed, 1 unreadable"; with no users the
            // summary stays empty, which the last line words as "no users".
            if (counts[i] == 0) continue;
            summary += (summary.empty() ? "" : ", ") + std::to_string(counts[i]) + " " + UserStateName(kStates[i]);
        }
        text += ShownText(LastPathComponent(entry.path)) + ": " + (summary.empty() ? "no users" : summary) + "\n";
    }
    return text;
}

std::string StatusJson(const std::vector<DeliveryStatus> &deliveries) {
    Json list = Json::array();
    for (const DeliveryStatus &delivery : deliveries) {
        const EachUserEntry &entry = delivery.entry;
        Json object = Json::object();
        object["path"] = entry.path;
        object["name"] = LastPathComponent(entry.path);
        object["id"] = entry.id;
        object["state"] = DeliveryStateName(delivery.state);
        object["until"] = Time(entry.until);
        object["withdrawn"] = Time(entry.withdrawn);
        object["disabled"] = entry.off;
        Json counts = Json::object();
        std::array<size_t, 5> numbers = Counts(delivery);
        // Zero counts are kept here, unlike in the text, so a script finds the same keys in each
        // delivery.
        for (size_t i = 0; i < kStates.size(); i++) counts[UserStateName(kStates[i])] = numbers[i];
        object["counts"] = counts;
        Json users = Json::array();
        for (const UserStatus &user : delivery.users) {
            users.push_back({{"name", user.name},
                             {"uid", user.uid},
                             {"state", UserStateName(user.state)},
                             {"time", Time(user.at)},
                             {"reason", user.reason.empty() ? Json(nullptr) : Json(user.reason)}});
        }
        object["users"] = users;
        list.push_back(object);
    }
    Json document = {{"deliveries", list}};
    // The error handler puts U+FFFD in place of invalid UTF-8, where the default one would throw.
    // The false leaves non-ASCII characters unescaped, for SafeJsonText to pick out those a
    // terminal acts on.
    return SafeJsonText(document.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}
