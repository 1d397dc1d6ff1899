#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell::fixtures {

// An observation as storage holds it: the text exactly as given (no
// redaction or cap on the way in), first and last seen at `time`.
inline Activity storedObservation(
    std::string id, std::string_view time, std::string app, std::string bundleID, std::string title, std::string text)
{
    Activity activity;
    activity.id = std::move(id);
    activity.timestamp = *Date::fromISO8601(time);
    activity.lastSeen = activity.timestamp;
    activity.app = std::move(app);
    activity.bundleID = std::move(bundleID);
    activity.title = std::move(title);
    activity.text = std::move(text);
    return activity;
}

// A timed observation of a plain work window: no named product and no web
// address, so its surface is its application and title.
inline Activity timedScreen(std::string id, double start, double seen, std::int64_t samples = 5,
    std::string bundle = "org.example.Tracker", std::string title = "Tracker")
{
    Activity activity;
    activity.id = std::move(id);
    activity.timestamp = Date{start};
    activity.lastSeen = Date{seen};
    activity.samples = samples;
    activity.app = "Tracker";
    activity.bundleID = std::move(bundle);
    activity.title = std::move(title);
    activity.text = "Row 12 Status New";
    return activity;
}

// Each line of a JSON-lines text, parsed.
inline std::vector<nlohmann::json> jsonLines(std::string_view text)
{
    std::vector<nlohmann::json> out;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.push_back(JsonReader::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

} // namespace skeinwell::fixtures
