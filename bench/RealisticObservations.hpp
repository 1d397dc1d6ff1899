#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"

// Realistic observations shared by the benchmarks of the history and of the
// saved state document.
namespace skeinwell::benchmarks {

// Recognised text of an ordinary work window, `characters` long, unique per
// `seed` so that no two screens merge.
inline std::string screenText(std::size_t characters, std::size_t seed)
{
    const std::string line = "Deal 2024-118 \xE2\x80\x93 M\xC3\xBCller GmbH, Stra\xC3\x9F"
                             "e 12, Stage: Proposal, "
                             "Amount 4,200.00 EUR, Owner Jana, next step Tuesday\n";
    std::string text = "Record " + std::to_string(seed) + "\n";
    while (text.size() < characters + 64)
        text += line;
    return skeinwell::Text::graphemePrefix(text, characters);
}

// A captured observation as storage holds it: text, capture fields, two
// controls and three click cues.
inline Activity observation(std::size_t index, std::size_t characters, double timestamp)
{
    Activity activity(skeinwell::Text::lowercased("3F2504E0-4F89-11D3-9A0C-" + std::to_string(100000000000 + index)),
        Date{timestamp}, "Firefox", "firefox", "Deals \xE2\x80\x93 CRM \xE2\x80\x94 Mozilla Firefox",
        screenText(characters, index));
    activity.visualDigest = std::string(64, 'a');
    activity.ocrConfidence = 0.93f;
    activity.controls = std::vector<skeinwell::ObservationControl>{
        {"popup", "Stage", "Proposal", true, true, Date{timestamp}},
        {"textField", "Customer", {}, {}, true, Date{timestamp}},
    };
    activity.interactions = std::vector<skeinwell::ObservationInteraction>{
        {"mouseClick", Date{timestamp - 2}}, {"mouseClick", Date{timestamp - 1}}, {"mouseClick", Date{timestamp}}};
    return activity;
}

// `count` observations twenty seconds apart from `start`.
inline std::vector<Activity> observations(std::size_t count, std::size_t characters, double start = 800'000'000.0)
{
    std::vector<Activity> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(observation(i, characters, start + static_cast<double>(i) * 20));
    return list;
}

} // namespace skeinwell::benchmarks
