#include "SkeinwellCore/Observation/AnalysisInput.hpp"

#include <algorithm>
#include <cmath>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

namespace {

bool isExcluded(const Activity& activity) { return EvidencePolicy::role(activity) == EvidencePolicy::excluded; }

std::string modelLine(const Activity& activity)
{
    return JsonWriter::canonical().write(AnalysisInput::record(activity, Privacy::redact(activity.text)));
}

std::vector<Activity> inTimeOrder(std::vector<Activity> entries)
{
    std::ranges::stable_sort(entries, AnalysisInput::isEarlier);
    return entries;
}

// UTF-8 byte length of each line of a text whose lines are compact JSON
// records, plus one for the line feed that follows it in a batch.
std::vector<std::int64_t> lineCosts(std::string_view text)
{
    std::vector<std::int64_t> costs;
    for (std::string_view line : Text::lines(text))
        costs.push_back(static_cast<std::int64_t>(line.size()) + 1);
    return costs;
}

// The cost of an observation that opens a batch: its record written alone,
// in full, whatever form it takes within the whole list.
std::int64_t singleCost(const Activity& activity)
{
    return static_cast<std::int64_t>(ObservationCompression::text({&activity, 1}).size()) + 1;
}

// One past the last observation of the batch that opens at `start`: the
// opening observation always fits, even alone over budget; each following
// one joins while the total stays within the budget. `costAfter(i)` is the
// cost of kept[i] after kept[i - 1], `costAlone(i)` its cost opening a batch.
template <typename CostAfter, typename CostAlone>
std::size_t batchEnd(
    std::size_t count, const CostAfter& costAfter, const CostAlone& costAlone, std::size_t start, std::int64_t budget)
{
    if (start + 1 == count)
        return count;
    std::int64_t total = costAlone(start);
    std::size_t end = start + 1;
    while (end < count && total + costAfter(end) <= budget)
        total += costAfter(end++);
    return end;
}

// Consecutive batches share up to two observations, so a workflow that
// crosses a batch border is seen whole in at least one of them.
std::size_t nextStart(std::size_t start, std::size_t end)
{
    const std::size_t overlap = std::min<std::size_t>((end - start) / 3, 2);
    return std::max(end - overlap, start + 1);
}

// The batch of kept[start, end), from lines written once for all batches:
// overlapping observations are not redacted and encoded again.
template <typename EntryOf, typename LineOf>
AnalysisInput batchOf(const EntryOf& entryOf, const LineOf& lineOf, std::size_t start, std::size_t end)
{
    AnalysisInput batch;
    batch.entries.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        batch.entries.push_back(entryOf(i));
        if (i > start)
            batch.text += '\n';
        batch.text += lineOf(i);
    }
    return batch;
}

// The batches of `count` kept observations, each given by its index.
template <typename EntryOf, typename LineOf, typename CostAfter, typename CostAlone>
std::vector<AnalysisInput> cutBatches(std::size_t count, const EntryOf& entryOf, const LineOf& lineOf,
    const CostAfter& costAfter, const CostAlone& costAlone, std::int64_t budget)
{
    std::vector<AnalysisInput> batches;
    for (std::size_t start = 0; start < count;) {
        const std::size_t end = batchEnd(count, costAfter, costAlone, start, budget);
        batches.push_back(batchOf(entryOf, lineOf, start, end));
        if (end == count)
            break;
        start = nextStart(start, end);
    }
    return batches;
}

std::vector<AnalysisInput> cutBatches(const std::vector<Activity>& kept, std::int64_t budget)
{
    if (kept.empty())
        return {};
    const std::vector<std::int64_t> costs = lineCosts(ObservationCompression::text(kept));
    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (const Activity& activity : kept)
        lines.push_back(modelLine(activity));
    return cutBatches(
        kept.size(), [&](std::size_t i) -> const Activity& { return kept[i]; },
        [&](std::size_t i) -> const std::string& { return lines[i]; }, [&](std::size_t i) { return costs[i]; },
        [&](std::size_t i) { return singleCost(kept[i]); }, budget);
}

} // namespace

bool AnalysisInput::isEarlier(const Activity& a, const Activity& b)
{
    const bool aNaN = std::isnan(a.timestamp.seconds);
    const bool bNaN = std::isnan(b.timestamp.seconds);
    if (aNaN || bNaN)
        return !aNaN && bNaN;
    return a.timestamp < b.timestamp;
}

nlohmann::json AnalysisInput::record(const Activity& activity, std::string redactedText)
{
    const std::string_view role = EvidencePolicy::role(activity);
    nlohmann::json record = {
        {"id", activity.id},
        {"at", activity.timestamp.iso8601()},
        {"last_seen", activity.lastSeen.iso8601()},
        {"app", activity.app},
        {"window", Privacy::redact(activity.title)},
        {"visible_text", std::move(redactedText)},
        {"evidence_role", role},
        {"surface", EvidencePolicy::surface(activity, role)},
    };
    record.update(ObservationContext::sourceFields(activity));
    return record;
}

AnalysisInput::AnalysisInput(std::vector<Activity> given) : entries(inTimeOrder(std::move(given)))
{
    for (const Activity& activity : entries) {
        if (!text.empty())
            text += '\n';
        text += modelLine(activity);
    }
}

AnalysisPlan::AnalysisPlan(
    std::vector<Activity> given, std::int64_t maximumCharacters, std::string_view userClarification)
    : selected(inTimeOrder(std::move(given))),
      clarification(Privacy::redact(Text::graphemePrefix(userClarification, maximumClarificationCharacters))),
      batches(cutBatches(entries(), maximumCharacters))
{
}

AnalysisPlan::AnalysisPlan(const AnalysisPlanLines& planLines, std::size_t first, std::size_t last,
    std::int64_t maximumCharacters, std::string_view userClarification)
    : selected(planLines.ordered.begin() + static_cast<std::ptrdiff_t>(first),
        planLines.ordered.begin() + static_cast<std::ptrdiff_t>(last)),
      clarification(Privacy::redact(Text::graphemePrefix(userClarification, maximumClarificationCharacters)))
{
    std::vector<std::size_t> kept;
    for (std::size_t i = first; i < last; ++i)
        if (planLines.lines[i].role != EvidencePolicy::excluded)
            kept.push_back(i);
    // Within the whole list each kept observation follows the one kept before
    // it, as it does within any consecutive part of it; the first of the part
    // only ever opens a batch.
    const auto lineOf = [&](std::size_t i) -> const AnalysisPlanLines::Line& { return planLines.lines[kept[i]]; };
    batches = cutBatches(
        kept.size(), [&](std::size_t i) -> const Activity& { return planLines.ordered[kept[i]]; },
        [&](std::size_t i) -> const std::string& { return lineOf(i).text; },
        [&](std::size_t i) { return lineOf(i).costAfterPrevious; }, [&](std::size_t i) { return lineOf(i).costAlone; },
        maximumCharacters);
}

AnalysisPlanLines::AnalysisPlanLines(std::vector<Activity> entries) : ordered(inTimeOrder(std::move(entries)))
{
    lines.resize(ordered.size());
    std::vector<Activity> kept;
    std::vector<std::size_t> keptAt;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Line& line = lines[i];
        line.role = EvidencePolicy::role(ordered[i]);
        if (line.role == EvidencePolicy::excluded)
            continue;
        line.text = modelLine(ordered[i]);
        line.costAlone = singleCost(ordered[i]);
        kept.push_back(ordered[i]);
        keptAt.push_back(i);
    }
    if (kept.empty())
        return;
    const std::vector<std::int64_t> costs = lineCosts(ObservationCompression::text(kept));
    for (std::size_t k = 0; k < keptAt.size(); ++k)
        lines[keptAt[k]].costAfterPrevious = costs[k];
}

std::pair<std::size_t, std::size_t> AnalysisPlanLines::within(Date start, Date end) const
{
    const auto first = std::ranges::find_if(ordered, [&](const Activity& entry) { return start <= entry.timestamp; });
    const auto last
        = std::find_if(first, ordered.end(), [&](const Activity& entry) { return !(entry.timestamp <= end); });
    const auto index = [&](auto at) { return static_cast<std::size_t>(at - ordered.begin()); };
    return {index(first), index(last)};
}

std::vector<Activity> AnalysisPlan::entries() const
{
    std::vector<Activity> kept;
    std::ranges::copy_if(
        selected, std::back_inserter(kept), [](const Activity& activity) { return !isExcluded(activity); });
    return kept;
}

std::size_t AnalysisPlan::workCount() const
{
    return static_cast<std::size_t>(std::ranges::count_if(
        selected, [](const Activity& activity) { return EvidencePolicy::role(activity) == EvidencePolicy::work; }));
}

std::string AnalysisPlan::text() const
{
    std::string out;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (i > 0)
            out += "\n\n";
        out += "BATCH " + std::to_string(i + 1) + '\n' + batches[i].text;
    }
    return out;
}

} // namespace skeinwell
