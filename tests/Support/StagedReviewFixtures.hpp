#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/GroupingPasses.hpp"
#include "SkeinwellCore/Analysis/WorkflowDesign.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ResponsesScript.hpp"

namespace skeinwell::fixtures {

// A staged review as the model would answer it, over three screens of a
// shop and its ledger on the smaller model: one extraction batch of three
// fragments of about 9,000 bytes each (so a 24,000-byte grouping page holds
// two and grouping takes two passes), the two grouping replies, and one
// design for the one job. Run without a ledger, so the fragments are
// numbered under "batch-1".
inline constexpr std::string_view stagedModel = "gpt-6-luna";

inline std::vector<Activity> stagedScreens()
{
    return {storedObservation("work-1", "2026-03-02T10:01:00Z", "Firefox", "firefox", "Orders — Shop admin",
                "Order 1001 for Ada Lovelace"),
        storedObservation("work-2", "2026-03-02T10:02:00Z", "Firefox", "firefox", "Invoices — Ledger",
            "Invoice 55 for Ada Lovelace"),
        storedObservation("work-3", "2026-03-02T10:03:00Z", "Firefox", "firefox", "Orders — Shop admin",
            "Order 1002 for Alan Turing")};
}

inline ToolRole stagedFragment(std::string id, std::string tool, std::string role, std::string screen)
{
    return {.id = std::move(id),
        .tool = std::move(tool),
        .role = std::move(role),
        .observation = "The order is read and typed again " + std::string(9'000, 'r'),
        .visibleFields = {"Customer"},
        .evidenceIDs = {std::move(screen)},
        .changeObserved = false,
        .changeEvidenceIDs = {}};
}

// The one job, citing the fragments named.
inline WorkflowReview stagedGrouping(std::string summary, std::vector<std::string> fragments)
{
    WorkflowGroup group{.id = "g1",
        .candidateIDs = std::move(fragments),
        .task = "Copy orders into the ledger",
        .outcome = "Every order has an invoice",
        .groupingReason = "Same customer on both screens",
        .distinctFromOtherGroups = "Only job",
        .evidenceIDs = {"work-1", "work-2"},
        .fieldRelationships = {},
        .requiredResults = std::nullopt,
        .unresolvedResults = std::nullopt,
        .toolRoles = std::vector<ToolRole>{
            {"r1", "Ledger", "destination", "Invoices are typed in", {"Customer"}, {"work-2"}, false, {}}}};
    return {.summary = std::move(summary), .groups = {std::move(group)}, .discardedCandidates = {}};
}

inline Opportunity stagedDesign()
{
    return {
        .id = "model-chosen",
        .title = "Log orders in the ledger",
        .summary = "Orders are copied into the ledger by hand.",
        .tools = {"Shop admin", "Ledger"},
        .trigger = "New order",
        .steps = {"Copy the order into a new invoice"},
        .evidenceIDs = {"work-1", "work-2"},
        .question = "",
        .caveat = "",
        .hypothesis = WorkflowHypothesis{
            .pattern = "Each order reappears as an invoice",
            .confidence = "likely",
            .observedSteps = {{"Shop admin", "An order", {"work-1"}}, {"Ledger", "Its invoice", {"work-2"}}},
            .assumptions = {"Invoices are typed by hand"},
            .feasibilityChecks = {"Check the ledger API"},
            .benefit = "Invoices appear by themselves",
        },
        .feedback = "unreviewed",
    };
}

// The id a run gave the first fragment of its first evidence source, as
// the grouping request shows it: "batch-1-fragment-1" without a ledger,
// "part-<digest>-fragment-1" with one.
inline std::string stagedFragmentSource(std::string_view requestBody)
{
    const std::size_t end = requestBody.find("-fragment-1");
    if (end == std::string_view::npos)
        return "batch-1";
    const std::size_t start = requestBody.rfind('"', end) + 1;
    return std::string(requestBody.substr(start, end - start));
}

// Queues the four replies of the staged review on `script`. The grouping
// replies cite the fragments under the names the run gave them, so the
// review also runs with an evidence ledger.
inline void queueStagedReview(ResponsesScript& script)
{
    const ToolEvidenceReport extraction{.summary = "Orders are copied into the ledger.",
        .observations = {stagedFragment("a", "Shop admin", "reference", "work-1"),
            stagedFragment("b", "Ledger", "destination", "work-2"),
            stagedFragment("c", "Shop admin", "reference", "work-3")},
        .extractionModel = std::nullopt};
    script.reply(std::string(AnalysisAPI::extractionResponseName), 200,
        ResponsesScript::completedReply(AnalysisAPI::jsonText(extraction), stagedModel));
    const std::string grouping(AnalysisAPI::groupingResponseName);
    const auto groupingReply = [](std::string summary, std::size_t fragments) {
        return [summary, fragments](const HttpRequest& request, std::stop_token) {
            const std::string source = stagedFragmentSource(request.body);
            std::vector<std::string> cited;
            for (std::size_t number = 1; number <= fragments; ++number)
                cited.push_back(source + "-fragment-" + std::to_string(number));
            return HttpResponse{ResponsesScript::completedReply(
                                    AnalysisAPI::jsonText(stagedGrouping(summary, std::move(cited))), stagedModel),
                200, {}};
        };
    };
    script.answer(grouping, groupingReply("First page", 2));
    script.answer(grouping, groupingReply("Both pages", 3));
    nlohmann::json design = nlohmann::json::object();
    design["workflow-1"] = stagedDesign().toJson();
    script.reply(std::string(AnalysisAPI::designResponseName), 200,
        ResponsesScript::completedReply(AnalysisAPI::jsonText(design), stagedModel));
}

} // namespace skeinwell::fixtures
