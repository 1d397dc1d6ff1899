#include "SkeinwellCore/Observation/ObservationCompression.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell::ObservationCompression {

namespace {

using Lines = std::vector<std::string_view>;

std::string encode(const nlohmann::json& record) { return JsonWriter::canonical().write(record); }

nlohmann::json fullRecord(const Activity& activity, const std::string& redactedText)
{
    nlohmann::json record = AnalysisInput::record(activity, redactedText);
    if (activity.lowConfidenceFieldOCR.value_or(false))
        record["capture_quality"] = lowConfidenceNote;
    return record;
}

// Only a screen of the same window right after it can be written against
// the previous one; a new window always starts with its full text.
bool continuesWindow(const Activity* previous, const Activity& current)
{
    return previous && previous->bundleID == current.bundleID && previous->title == current.title;
}

struct CommonEnds {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};

// Leading and trailing lines both texts share; they never overlap in the
// shorter text, so prefix + suffix never exceeds either line count.
CommonEnds commonEnds(const Lines& base, const Lines& current)
{
    const std::size_t shorter = std::min(base.size(), current.size());
    CommonEnds ends;
    while (ends.prefix < shorter && base[ends.prefix] == current[ends.prefix])
        ++ends.prefix;
    while (ends.prefix + ends.suffix < shorter
        && base[base.size() - 1 - ends.suffix] == current[current.size() - 1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

nlohmann::json deltaRecord(nlohmann::json record, const Lines& base, const Lines& current)
{
    const CommonEnds ends = commonEnds(base, current);
    nlohmann::json inserted = nlohmann::json::array();
    for (std::size_t i = ends.prefix; i < current.size() - ends.suffix; ++i)
        inserted.push_back(current[i]);
    record["prefix_lines"] = static_cast<std::int64_t>(ends.prefix);
    record["suffix_lines"] = static_cast<std::int64_t>(ends.suffix);
    record["inserted_lines"] = std::move(inserted);
    return record;
}

// Each current line as the index of its first occurrence in the base, or as
// itself when the base does not hold it.
nlohmann::json lineListRecord(nlohmann::json record, const Lines& base, const Lines& current)
{
    std::unordered_map<std::string_view, std::int64_t> firstIndex;
    firstIndex.reserve(base.size());
    for (std::size_t i = 0; i < base.size(); ++i)
        firstIndex.try_emplace(base[i], static_cast<std::int64_t>(i));
    nlohmann::json visible = nlohmann::json::array();
    for (std::string_view line : current) {
        const auto found = firstIndex.find(line);
        if (found != firstIndex.end())
            visible.push_back(found->second);
        else
            visible.push_back(line);
    }
    record["visible_lines"] = std::move(visible);
    return record;
}

// The shortest serialisation of the full, delta and line-list forms; a
// shorter form must win by at least one byte, so on a tie the full record,
// then the delta, is kept.
std::string shortestEncoding(
    const nlohmann::json& full, std::string_view baseID, std::string_view baseText, std::string_view currentText)
{
    const Lines base = Text::lines(baseText);
    const Lines current = Text::lines(currentText);
    nlohmann::json againstBase = full;
    againstBase.erase("visible_text");
    againstBase["base_id"] = baseID;

    std::string best = encode(full);
    std::string delta = encode(deltaRecord(againstBase, base, current));
    if (delta.size() < best.size())
        best = std::move(delta);
    std::string lineList = encode(lineListRecord(std::move(againstBase), base, current));
    if (lineList.size() < best.size())
        best = std::move(lineList);
    return best;
}

std::vector<const Activity*> inTimeOrder(std::span<const Activity* const> entries)
{
    std::vector<const Activity*> ordered(entries.begin(), entries.end());
    std::ranges::stable_sort(
        ordered, [](const Activity* a, const Activity* b) { return AnalysisInput::isEarlier(*a, *b); });
    return ordered;
}

} // namespace

std::string text(std::span<const Activity> entries)
{
    std::vector<const Activity*> pointers;
    pointers.reserve(entries.size());
    for (const Activity& activity : entries)
        pointers.push_back(&activity);
    return textOf(pointers);
}

std::string textOf(std::span<const Activity* const> entries)
{
    std::string out;
    const Activity* previous = nullptr;
    std::string previousText; // the redacted base of the next record
    for (const Activity* activity : inTimeOrder(entries)) {
        std::string redacted = Privacy::redact(activity->text);
        const nlohmann::json full = fullRecord(*activity, redacted);
        if (previous)
            out += '\n';
        out += continuesWindow(previous, *activity) ? shortestEncoding(full, previous->id, previousText, redacted)
                                                    : encode(full);
        previous = activity;
        previousText = std::move(redacted);
    }
    return out;
}

} // namespace skeinwell::ObservationCompression
