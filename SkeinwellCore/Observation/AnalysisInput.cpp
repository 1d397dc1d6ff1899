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
// one joins while the total stays within the budget.
std::size_t batchEnd(
    const std::vector<Activity>& kept, const std::vector<std::int64_t>& costs, std::size_t start, std::int64_t budget)
{
    if (start + 1 == kept.size())
        return kept.size();
    std::int64_t total = singleCost(kept[start]);
    std::size_t end = start + 1;
    while (end < kept.size() && total + costs[end] <= budget)
        total += costs[end++];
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
AnalysisInput batchOf(
    const std::vector<Activity>& kept, const std::vector<std::string>& lines, std::size_t start, std::size_t end)
{
    AnalysisInput batch;
    batch.entries.assign(
        kept.begin() + static_cast<std::ptrdiff_t>(start), kept.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t i = start; i < end; ++i) {
        if (i > start)
            batch.text += '\n';
        batch.text += lines[i];
    }
    return batch;
}

std::vector<AnalysisInput> cutBatches(const std::vector<Activity>& kept, std::int64_t budget)
{
    std::vector<AnalysisInput> batches;
    if (kept.empty())
        return batches;
    const std::vector<std::int64_t> costs = lineCosts(ObservationCompression::text(kept));
    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (const Activity& activity : kept)
        lines.push_back(modelLine(activity));
    for (std::size_t start = 0; start < kept.size();) {
        const std::size_t end = batchEnd(kept, costs, start, budget);
        batches.push_back(batchOf(kept, lines, start, end));
        if (end == kept.size())
            break;
        start = nextStart(start, end);
    }
    return batches;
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
