// A model reply as the staged review reads it: as the evidence report of a
// batch (checked, perhaps asked again under the fallback name) and as the
// design answer of one workflow group. Every refusal is one of the stage's
// own errors, and nothing the model wrote survives unchecked: kept fragments
// cite only the batch, fragment ids are the application's, and a design
// keeps the group it was asked about.
#include <memory>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/EvidenceExtraction.hpp"
#include "SkeinwellCore/Analysis/WorkflowDesign.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

// Answers every request with the fuzzed text as the model's output.
class FuzzedReplyTransport final : public HttpTransport {
public:
    FuzzedReplyTransport(std::string_view answer, std::string_view model) : m_answer(answer), m_model(model) {}

    HttpResponse send(const HttpRequest&, std::stop_token) override
    {
        const nlohmann::json reply = {
            {"id", "resp_fuzz"},
            {"model", m_model},
            {"status", "completed"},
            {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", m_answer}}}}}}},
            {"usage", {{"input_tokens", 10}, {"output_tokens", 5}}},
        };
        return {reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 200, {}};
    }

private:
    std::string m_answer;
    std::string m_model;
};

const std::vector<Activity>& fuzzedStagedScreens()
{
    static const std::vector<Activity> screens = fuzzing::reviewWindow(3);
    return screens;
}

AnalysisRequestSession fuzzedSession(std::string_view answer, std::string_view replyModel, const std::shared_ptr<const Clock>& clock)
{
    return AnalysisRequestSession(std::string(AnalysisAPI::solModel), clock,
        {.transport = std::make_shared<FuzzedReplyTransport>(answer, replyModel), .platform = nullptr, .cache = nullptr,
            .progress = {}, .usage = {}, .retryWait = {}});
}

void fuzzExtraction(std::string_view answer, const std::shared_ptr<const Clock>& clock)
{
    const AnalysisInput batch(fuzzedStagedScreens());
    AnalysisRequestSession session = fuzzedSession(answer, "gpt-6-luna", clock);
    const AnalysisAPI::ExtractionRun run{"sk-fuzz", AnalysisAPI::solModel, session, {}};
    ToolEvidenceReport report;
    try {
        report = AnalysisAPI::extract(run, batch, {}, std::nullopt);
    } catch (const AnalysisError&) {
        return;
    } catch (const DecodingError&) {
        return; // the fallback answer was no report either
    }
    const std::set<std::string> screenIDs = {"obs-1", "obs-2", "obs-3"};
    for (const ToolRole& fragment : report.observations)
        for (const std::string& id : fragment.evidenceIDs)
            fuzzing::require(screenIDs.contains(id), "kept fragments cite only the batch");

    std::vector<AnalysisAPI::EvidenceSource> sources(1);
    sources[0].id = "batch-1";
    for (const Activity& entry : fuzzedStagedScreens())
        sources[0].observations.push_back(&entry);
    sources[0].report = report;
    const AnalysisAPI::CollectedEvidence evidence = AnalysisAPI::assembledEvidence(std::move(sources));
    for (const ToolRole& fragment : evidence.fragments)
        fuzzing::require(fragment.id.starts_with("batch-1-fragment-"), "fragment ids are the application's");
    fuzzing::require(evidence.coveredIDs == screenIDs, "the source covers its screens");
}

void fuzzDesign(std::string_view answer, const std::shared_ptr<const Clock>& clock)
{
    const AnalysisPlan plan(fuzzedStagedScreens(), 1'000'000, "");
    WorkflowGroup group;
    group.id = "group-1";
    group.evidenceIDs = {"obs-1", "obs-2"};
    ToolRole destination;
    destination.tool = "Shop admin";
    destination.role = "destination";
    destination.evidenceIDs = {"obs-2"};
    group.toolRoles = std::vector<ToolRole>{destination};
    const WorkflowReview review{"Orders are tagged.", {group}, {}};
    AnalysisRequestSession session = fuzzedSession(answer, AnalysisAPI::solModel, clock);
    AnalysisResult result;
    try {
        result = AnalysisAPI::designedResult(review, review.groups, {}, {}, plan, "", "sk-fuzz", AnalysisAPI::solModel,
            {}, session, {});
    } catch (const AnalysisError&) {
        return;
    } catch (const DecodingError&) {
        return;
    }
    fuzzing::require(result.opportunities.size() <= 1, "one suggestion per group at most");
    for (const Opportunity& suggestion : result.opportunities)
        fuzzing::require(suggestion.workflow && suggestion.workflow->id == "group-1", "a design keeps its group");
    fuzzing::require(result.diagnostics && !result.diagnostics->empty(), "a result explains itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::shared_ptr<const Clock> clock = std::make_shared<ManualClock>();
    const std::string answer = Text::repairUtf8(fuzzing::textOf(data, size));
    fuzzExtraction(answer, clock);
    fuzzDesign(answer, clock);
    return 0;
}
