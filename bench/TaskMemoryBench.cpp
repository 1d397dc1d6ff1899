#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/TaskVersions.hpp"
#include "bench/RealisticObservations.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/GuideFixtures.hpp"

namespace skeinwell {
namespace {

constexpr std::size_t poolSize = 2'000;

// Observation ids as capture makes them: upper-case UUIDs.
std::string memoryObservationID(std::size_t index)
{
    std::string digits = std::to_string(100'000'000'000 + index % poolSize);
    return "3F2504E0-4F89-11D3-9A0C-" + digits;
}

std::vector<std::string> benchCitedIDs(std::size_t seed, std::size_t count)
{
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(memoryObservationID(seed * 7 + i * 13));
    return ids;
}

ToolRole benchRole(std::string tool, std::string role, std::size_t seed)
{
    return {"frag-" + std::to_string(seed), std::move(tool), std::move(role), "The record is open with its fields",
        {"Name", "Email", "Stage"}, benchCitedIDs(seed, 4), true, benchCitedIDs(seed + 1, 3)};
}

// A guide as research leaves it: five module steps, a run plan, the
// recommendation card and the requirements snapshot it was built from.
ResearchedSetup benchGuide(std::size_t seed)
{
    ResearchedSetup guide(Date{800'000'000.0 + static_cast<double>(seed)});
    guide.preserveSetupOrder = true;
    guide.runPlan = ResearchedSetup::RunPlan{"event", "Runs when a new enquiry arrives.",
        {"Switch the scenario on.", "Send a test enquiry."}, {"https://help.make.com/schedule-a-scenario"}};
    guide.platform = "Make";
    for (int i = 0; i < 5; ++i) {
        ResearchedSetup::Step& step = guide.steps.emplace_back();
        step.app = i % 2 ? "Google Sheets" : "Gmail";
        step.action = i % 2 ? "Add a Row" : "Watch Emails";
        step.heading = "Step " + std::to_string(i + 1);
        step.lines = {"Connect the account the team uses.", "Choose the Enquiries folder.",
            "Map Name to the sender's name and Email to the sender's address."};
        step.inputs = {"Name", "Email"};
        step.outputs = {"Row number"};
        step.sourceURLs = {"https://apps.make.com/google-sheets"};
        step.bindings = std::vector<ResearchedSetup::Binding>{{"Email", i - 1, "Sender email"}};
        step.moduleID = "google-sheets:addRow";
        step.moduleInstance = "m" + std::to_string(i);
        step.target = ResearchedSetup::Target{"module", ""};
    }
    guide.test = {"Send a test enquiry.", "Check the new row."};
    guide.fingerprint = std::string(64, 'c');
    guide.model = "gpt-6.1-sol";
    guide.recommendation = SetupRecommendation{
        "Log enquiries", {{{"Gmail"}, "New enquiry"}, {{"Google Sheets"}, "Add a row"}}, "No copying", "", {}};
    WorkflowRequirements requirements;
    requirements.snapshotVersion = 4;
    requirements.taskID = "task-" + std::to_string(seed);
    requirements.task = "Log each enquiry in the tracker";
    requirements.tools = {{"Gmail", "reference", {"From", "Subject"}}, {"Google Sheets", "destination", {"Name"}}};
    requirements.uncertainties = {"Whether replies are logged too"};
    guide.requirements = requirements;
    guide.requirementsHash = std::string(64, 'd');
    guide.sourcePolicyRevision = "official-docs-2026-10-12-v2";
    return guide;
}

Opportunity benchSuggestion(std::string id, std::size_t seed)
{
    Opportunity suggestion{
        .id = std::move(id),
        .title = "Log each enquiry in the tracker",
        .summary = "Each enquiry read in Gmail is typed into the Enquiries sheet by hand.",
        .tools = {"Gmail", "Google Sheets"},
        .trigger = "A new enquiry arrives",
        .steps = {"Read the enquiry", "Add a row with the sender's name and address", "Reply"},
        .evidenceIDs = benchCitedIDs(seed, 8),
        .question = "Does every enquiry go to the tracker?",
        .caveat = "Concept only: connector support has not been verified.",
        .feedback = "useful",
    };
    suggestion.researchedSetup = benchGuide(seed);
    suggestion.manualTiming = WorkflowManualTiming{1, 310.5, benchCitedIDs(seed, 6)};
    suggestion.hypothesis = WorkflowHypothesis{"The same copying recurs for each enquiry", "likely",
        {{"Gmail", "Reads the enquiry", benchCitedIDs(seed, 3)},
            {"Google Sheets", "Adds a row", benchCitedIDs(seed + 2, 3)}},
        {"Every enquiry is logged"}, {"Check the Gmail connector"}, "Less typing"};
    suggestion.episodes = std::vector<EvidenceEpisode>{
        {memoryObservationID(seed), memoryObservationID(seed + 1)},
        {memoryObservationID(seed + 5), memoryObservationID(seed + 6)},
    };
    suggestion.workflow = WorkflowGroup{
        .id = "workflow-1",
        .candidateIDs = {"frag-1", "frag-2"},
        .task = "Log enquiries",
        .outcome = "One tracker row per enquiry",
        .groupingReason = "Same sender on both screens",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = benchCitedIDs(seed, 8),
        .fieldRelationships = {{"From", "Ada Lovelace", benchCitedIDs(seed, 2), "Name", "Ada Lovelace",
                                   benchCitedIDs(seed + 3, 2), "Copy the sender's name"},
            {"From address", "ada@example.com", benchCitedIDs(seed, 2), "Email", "ada@example.com",
                benchCitedIDs(seed + 3, 2), "Copy the address"}},
        .requiredResults = std::vector<WorkflowResult>{{"field", "Google Sheets", "Name", "Ada Lovelace", "The name",
                                                           benchCitedIDs(seed + 3, 2),
                                                           std::vector<WorkflowResult::Input>{
                                                               {"Gmail", "From", benchCitedIDs(seed, 2)}}},
            {"field", "Google Sheets", "Email", "ada@example.com", "The address", benchCitedIDs(seed + 3, 2),
                std::nullopt}},
        .unresolvedResults = std::nullopt,
        .toolRoles
        = std::vector{benchRole("Gmail", "reference", seed), benchRole("Google Sheets", "destination", seed + 4)},
    };
    return suggestion;
}

// 60 drafts and 20 saved tasks, three archived revisions each; every saved
// task also holds back a newer version.
TaskMemory realisticMemory()
{
    TaskMemory memory;
    memory.hasSeededHistory = true;
    for (std::size_t r = 0; r < 80; ++r) {
        const std::string id = "task-" + std::to_string(1'000'000 + r);
        std::vector<TaskMemory::ArchivedRevision> history;
        for (std::size_t h = 0; h < 3; ++h)
            history.push_back({id, benchSuggestion(id, r * 10 + h), std::nullopt,
                Date{790'000'000.0 + static_cast<double>(r * 10 + h)}, static_cast<std::int64_t>(h + 1), true});
        const bool saved = r < 20;
        memory.records.push_back(
            {id, benchSuggestion(id, r * 10 + 5), saved ? std::optional(benchSuggestion(id, r * 10 + 6)) : std::nullopt,
                Date{800'000'000.0 + static_cast<double>(r)}, 4, saved ? std::optional(false) : std::nullopt,
                std::move(history)});
    }
    return memory;
}

void BM_EncodeTaskMemory(benchmark::State& state)
{
    const TaskMemory memory = realisticMemory();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = JsonWriter().write(memory.toJson());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeTaskMemory)->Unit(benchmark::kMillisecond);

void BM_DecodeTaskMemory(benchmark::State& state)
{
    const std::string text = JsonWriter().write(realisticMemory().toJson());
    for (auto _ : state) {
        const nlohmann::json parsed = JsonReader::parse(text);
        const TaskMemory memory = TaskMemory::fromJson(JsonReader(parsed), Date{800'000'000});
        benchmark::DoNotOptimize(memory.records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTaskMemory)->Unit(benchmark::kMillisecond);

// Every caller changes a copy of the memory and stores it back.
void BM_CopyTaskMemory(benchmark::State& state)
{
    const TaskMemory memory = realisticMemory();
    for (auto _ : state) {
        TaskMemory copy = memory;
        benchmark::DoNotOptimize(copy.records.data());
    }
}
BENCHMARK(BM_CopyTaskMemory)->Unit(benchmark::kMillisecond);

// Deleting 1,000 of the 2,000 observations the memory cites; the copy the
// scrub works on is made outside the timing.
void BM_RemoveObservationReferencesFromTaskMemory(benchmark::State& state)
{
    const TaskMemory memory = realisticMemory();
    std::unordered_set<std::string> removed;
    for (std::size_t i = 0; i < 1'000; ++i)
        removed.insert(memoryObservationID(i * 2));
    for (auto _ : state) {
        state.PauseTiming();
        TaskMemory copy = memory;
        state.ResumeTiming();
        removeObservationReferences(copy, removed);
        benchmark::DoNotOptimize(copy.records.data());
    }
}
BENCHMARK(BM_RemoveObservationReferencesFromTaskMemory)->Unit(benchmark::kMillisecond);

// Two reviews' descriptions of one task that only the observed-task test
// recognises: the later review grouped other fragments and saw one more
// reference tool, so neither the same observed work nor the same roles
// decide, and every step of the last test runs.
std::pair<Opportunity, Opportunity> matchingBenchPair()
{
    Opportunity a = benchdata::largeSuggestion();
    a.evidenceIDs = {"e0", "e1", "e2", "e3"};
    a.workflow->candidateIDs = {"frag-1", "frag-2", "frag-3", "frag-4"};
    a.workflow->evidenceIDs = {"e0", "e1", "e2", "e3", "e4", "e5"};
    a.workflow->task = "Every morning the owner opens each paid order in Stripe, copies the customer name, "
                       "email address, order number, amount and shipping country, then records them as a new "
                       "deal in HubSpot, adds a row to the orders sheet and tags the customer in Mailchimp";
    a.workflow->outcome = "Each paid order appears once as a deal with the right amount and customer, the orders "
                          "sheet has a matching row with the shipping country, and the customer carries the buyer "
                          "tag so the welcome sequence starts";
    Opportunity b = a;
    b.workflow->candidateIDs = {"frag-7", "frag-8", "frag-9"};
    b.workflow->task = "The owner copies customer name, email address, amount, order number and shipping "
                       "country from each paid Stripe order into a HubSpot deal, a new orders sheet row and a "
                       "Mailchimp buyer tag, one order at a time every morning";
    b.workflow->outcome = "Every paid order has one deal with its amount and customer, a row in the orders sheet "
                          "with its shipping country, and a buyer tag that starts the welcome sequence";
    ToolRole extra;
    extra.tool = "Slack";
    extra.role = "reference";
    extra.visibleFields = {"Channel", "Message"};
    extra.evidenceIDs = {"e3"};
    b.workflow->toolRoles->push_back(std::move(extra));
    return {std::move(a), std::move(b)};
}

// Reconciliation asks this for every new suggestion against every record,
// consolidation for every record against every open group.
void BM_SameTaskDecidedByObservedTask(benchmark::State& state)
{
    const auto [a, b] = matchingBenchPair();
    if (!TaskMemory::sameTask(a, b, nullptr)) {
        state.SkipWithError("the pair is not recognised as one task");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskMemory::sameTask(a, b, nullptr));
}
BENCHMARK(BM_SameTaskDecidedByObservedTask)->Unit(benchmark::kMicrosecond);

// Asked for each match; a candidate that adds nothing runs every test and
// builds both snapshots (12 required results with 4 inputs each).
void BM_HasNewInformationWithoutNews(benchmark::State& state)
{
    const Opportunity existing = benchdata::largeSuggestion();
    const Opportunity candidate = existing;
    if (TaskVersions::hasNewInformation(existing, candidate)) {
        state.SkipWithError("an unchanged candidate brings news");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskVersions::hasNewInformation(existing, candidate));
}
BENCHMARK(BM_HasNewInformationWithoutNews)->Unit(benchmark::kMicrosecond);

// A guide that is ready and honours the version 3 snapshot it stores, so
// that every check of a checked guide runs and passes.
ResearchedSetup validatedBenchGuide() { return fixtures::honouredGuide(3).guide; }

// A suggestion of a task of its own: its destination tool is named after
// `task`, so no two tasks describe the same work.
Opportunity distinctBenchSuggestion(std::string id, std::size_t seed, std::size_t task)
{
    Opportunity suggestion = benchSuggestion(std::move(id), seed);
    const std::string destination = "Ledger " + std::to_string(task);
    suggestion.tools = {"Gmail", destination};
    suggestion.workflow->task = "Log enquiries in ledger " + std::to_string(task);
    (*suggestion.workflow->toolRoles)[1].tool = destination;
    for (WorkflowResult& result : *suggestion.workflow->requiredResults)
        result.destinationTool = destination;
    return suggestion;
}

// 60 drafts and 20 saved tasks, all different work; the saved ones carry
// guides that pass their checks, and half of them hold back a newer version.
TaskMemory distinctTaskMemory()
{
    TaskMemory memory;
    memory.hasSeededHistory = true;
    for (std::size_t r = 0; r < 80; ++r) {
        const std::string id = "task-" + std::to_string(3'000'000 + r);
        TaskMemory::Record& record = memory.records.emplace_back();
        record.id = id;
        record.current = distinctBenchSuggestion(id, r * 10 + 5, r);
        record.lastSeen = Date{800'000'000.0 - static_cast<double>(r) * 600};
        record.revision = 2;
        if (r < 20) {
            record.current.researchedSetup = validatedBenchGuide();
            record.publicationPending = false;
        }
        if (r < 10)
            record.pending = distinctBenchSuggestion(id, r * 10 + 6, r);
    }
    return memory;
}

// The 2,000 observations the memory's suggestions cite, 20 s apart.
std::vector<Activity> citedObservations()
{
    std::vector<Activity> entries = benchmarks::observations(poolSize, 800);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].id = memoryObservationID(i);
    return entries;
}

// The periodic timing refresh, and the one after each review: every
// accepted and held-back version estimated again from the observations,
// taking the result's estimates first. Argument: observations excluded.
void BM_RefreshTaskMemoryTiming(benchmark::State& state)
{
    const TaskMemory memory = distinctTaskMemory();
    const std::vector<Activity> entries = citedObservations();
    AnalysisResult result;
    for (std::size_t r = 0; r < 80; r += 4)
        result.opportunities.push_back(memory.records[r].current);
    std::unordered_set<std::string> excluding;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        excluding.insert(memoryObservationID(static_cast<std::size_t>(i) * 3));
    for (auto _ : state) {
        state.PauseTiming();
        TaskMemory copy = memory;
        state.ResumeTiming();
        copy.refreshWorkflowTiming(&result, entries, excluding, true);
        benchmark::DoNotOptimize(copy.records.data());
    }
}
BENCHMARK(BM_RefreshTaskMemoryTiming)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// The task context of a review of 2,000 observations.
void BM_TaskContextFromObservations(benchmark::State& state)
{
    const TaskMemory memory = distinctTaskMemory();
    const std::vector<Activity> entries = citedObservations();
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.context(ActivityView(entries)));
}
BENCHMARK(BM_TaskContextFromObservations)->Unit(benchmark::kMillisecond);

// The result the dashboard shows: 80 suggestions, each guide checked.
void BM_PublishedResult(benchmark::State& state)
{
    TaskMemory memory = distinctTaskMemory();
    AnalysisResult result;
    for (TaskMemory::Record& record : memory.records) {
        record.publicationPending = false;
        Opportunity suggestion = record.current;
        suggestion.researchedSetup = validatedBenchGuide();
        result.opportunities.push_back(std::move(suggestion));
    }
    if (memory.publishedResult(result).opportunities.size() != 80) {
        state.SkipWithError("a bench guide fails its checks");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.publishedResult(result).opportunities.data());
}
BENCHMARK(BM_PublishedResult)->Unit(benchmark::kMillisecond);

ObservationIDViews benchRetainedIDs()
{
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < poolSize; ++i)
            made.push_back(memoryObservationID(i));
        return made;
    }();
    return {ids.begin(), ids.end()};
}

// A review of 200 suggestions: 100 describe remembered tasks again (citing
// other observations), 100 are new work; drafts are trimmed to 60 after.
void BM_ReconcileReview(benchmark::State& state)
{
    const TaskMemory memory = distinctTaskMemory();
    AnalysisResult review;
    for (std::size_t i = 0; i < 200; ++i) {
        if (i < 100) {
            Opportunity again = distinctBenchSuggestion("again-" + std::to_string(i), 7 * i + 1, i % 80);
            review.opportunities.push_back(std::move(again));
        } else {
            review.opportunities.push_back(distinctBenchSuggestion("new-" + std::to_string(i), 7 * i + 1, 1000 + i));
        }
    }
    const ObservationIDViews retaining = benchRetainedIDs();
    std::size_t tasks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TaskMemory copy = memory;
        state.ResumeTiming();
        const AnalysisResult reconciled = copy.reconcile(review, nullptr, retaining, Date{800'000'000});
        tasks = reconciled.opportunities.size();
        benchmark::DoNotOptimize(reconciled.opportunities.data());
    }
    state.counters["tasks"] = static_cast<double>(tasks);
}
BENCHMARK(BM_ReconcileReview)->Unit(benchmark::kMillisecond);

// Consolidating the 80 records after a scope is loaded: none merge.
void BM_ConsolidateTaskMemory(benchmark::State& state)
{
    const TaskMemory memory = distinctTaskMemory();
    const ObservationIDViews retaining = benchRetainedIDs();
    for (auto _ : state) {
        state.PauseTiming();
        TaskMemory copy = memory;
        state.ResumeTiming();
        benchmark::DoNotOptimize(copy.consolidate(retaining, Date{800'000'000}));
    }
}
BENCHMARK(BM_ConsolidateTaskMemory)->Unit(benchmark::kMillisecond);

// Pruning the 80 records at load and at every maintenance step.
void BM_PruneTaskMemory(benchmark::State& state)
{
    const TaskMemory memory = distinctTaskMemory();
    for (auto _ : state) {
        state.PauseTiming();
        TaskMemory copy = memory;
        state.ResumeTiming();
        copy.prune(Date{800'000'000});
        benchmark::DoNotOptimize(copy.records.data());
    }
}
BENCHMARK(BM_PruneTaskMemory)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace skeinwell
