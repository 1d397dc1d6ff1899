#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell::fixtures {

// A suggestion with every field, optional or not, and every field of the
// records inside it filled.
inline Opportunity fullSuggestion()
{
    AnalysisUsage::Stage stage{.name = "Research",
        .seconds = 3.5,
        .outcome = "response",
        .status = 200,
        .inputTokens = 1200,
        .outputTokens = 300,
        .model = "gpt-6.1-sol",
        .cachedInputTokens = 100,
        .reasoningTokens = 50,
        .webSearchCalls = 2,
        .cacheWriteTokens = 10,
        .billableSearchActions = 1,
        .providerResponseIDHash = std::string(64, '1'),
        .replayed = true};
    AnalysisUsage usage{.model = "gpt-6.1-sol",
        .started = Date{799'999'000},
        .elapsedSeconds = 12.25,
        .requests = 2,
        .reusedSteps = 1,
        .responsesWithUsage = 2,
        .inputTokens = 2400,
        .outputTokens = 600,
        .reasoningTokens = 100,
        .cachedInputTokens = 200,
        .webSearchCalls = 3,
        .cacheWriteTokens = 20,
        .billableSearchActions = 2,
        .serverReplays = 1,
        .rateLimitDetails = "60 a minute",
        .stages = std::vector{stage}};
    using R = WorkflowRequirements;
    R requirements{.snapshotVersion = 3,
        .accountScope = std::string(64, 'a'),
        .taskID = "task-1",
        .task = "Tag new contacts",
        .outcome = "Contacts carry their interest",
        .manualWork = "Copies by hand",
        .earlierProposalTrigger = "New form answer",
        .tools = {{"Tally", "reference", {"Interest"}}, {"Mailchimp", "destination", {"Tags"}}},
        .fieldMappings = {{std::string(64, 'b'), "Interest", "Design", "Tags", "design", "copy", {"Tally"},
            {"Mailchimp"}, std::string(64, 'c')}},
        .requiredResults = {{std::string(64, 'e'), "tag", "Mailchimp", "Tags", "design", "Tag the contact", {"obs-1"},
            {std::string(64, 'b')}, {{"in-1", "Tally", "Interest", {"obs-1"}, "fact-1"}}}},
        .unresolvedResults = {"Which list"},
        .uncertainties = {"Double opt-in"},
        .userContext = "Only existing contacts",
        .userContextHash = R::digest("Only existing contacts"),
        .needsClarification = true};

    ResearchedSetup::Step step;
    step.app = "Mailchimp";
    step.action = "Add a tag";
    step.heading = "Tag the contact";
    step.lines = {"Open the scenario."};
    step.inputs = {"Email"};
    step.outputs = {"Tagged contact"};
    step.sourceURLs = {"https://mailchimp.com/help/tags"};
    step.bindings = std::vector<ResearchedSetup::Binding>{{"Email", 0, "Respondent email"}};
    step.moduleID = "mailchimp:addRemoveATag";
    step.moduleInstance = "m2";
    step.target = ResearchedSetup::Target{"filter", "m3"};
    step.location = "Mailchimp module settings";
    step.providerApp = "Mailchimp";

    ResearchedSetup guide(Date{799'999'999.25});
    guide.preserveSetupOrder = true;
    guide.runPlan = ResearchedSetup::RunPlan{
        "event", "Runs when a form is submitted.", {"Switch it on."}, {"https://help.make.com/scheduling"}};
    guide.platform = "Make";
    guide.blocker = "No Mailchimp account";
    guide.question = "Which audience?";
    guide.steps = {step};
    guide.test = {"Submit the form.", "Check the tag."};
    guide.fingerprint = "f00d";
    guide.model = "gpt-6.1-sol";
    guide.recommendation = SetupRecommendation{"Tag respondents", {{{"Tally", "Mailchimp"}, "New response"}},
        "No manual tagging", "Tags appear a minute later", {"https://tally.so/help"}};
    guide.usage = usage;
    guide.requirements = requirements;
    guide.requirementsHash = "abc";
    guide.requirementBindings = std::vector<WorkflowRequirementBinding>{{"map-1", 0, 1, "Map Email"}};
    guide.resultBindings = std::vector<WorkflowResultBinding>{
        {"result-1", 1, "Add the tag", {"Tags"}, {"Tagged contact"}, {"map-1"}, {"in-1"}}};
    guide.sourcePolicyRevision = "official-docs-2026-10-12-v2";

    const WorkflowGroup group{.id = "workflow-1",
        .candidateIDs = {"frag-1"},
        .task = "Log enquiries",
        .outcome = "Each enquiry has a row",
        .groupingReason = "Same enquiry",
        .distinctFromOtherGroups = "Only one",
        .evidenceIDs = {"obs-1", "obs-2"},
        .fieldRelationships = {{"Email", "a@b.c", {"obs-1"}, "Email", "a@b.c", {"obs-2"}, "copy the email"}},
        .requiredResults = std::vector<WorkflowResult>{{"field", "Google Sheets", "Email", "a@b.c", "One row",
            {"obs-2"}, std::vector<WorkflowResult::Input>{{"Gmail", "From", {"obs-1"}}}}},
        .unresolvedResults = std::vector<std::string>{"Row colour"},
        .toolRoles
        = std::vector<ToolRole>{{"role-1", "Gmail", "reference", "An enquiry", {"From"}, {"obs-1"}, true, {"obs-1"}}}};

    return Opportunity{
        .id = "S-1",
        .title = "Log enquiries",
        .summary = "Copying enquiries into a tracker",
        .tools = {"Gmail", "Google Sheets"},
        .trigger = "New enquiry",
        .steps = {"Read the enquiry", "Add a row"},
        .confirmedSetupRecipe = "tally-existing-contact-tags-v1",
        .researchedSetup = guide,
        .manualAction = "copy enquiry fields",
        .presentationNote = "Shown with care",
        .quickSteps = std::vector<std::string>{"Read", "Add"},
        .automationChain = std::vector<std::vector<std::string>>{{"Gmail", "Google Sheets"}},
        .workflowMap = std::vector<WorkflowMapStep>{{{"Gmail"}, "New enquiry arrives"}},
        .manualTiming = WorkflowManualTiming{1, 95.5, {"obs-1", "obs-2"}},
        .evidenceIDs = {"obs-1", "obs-2"},
        .question = "Is every enquiry logged?",
        .caveat = "Check the row layout.",
        .needsClarification = false,
        .workflow = group,
        .hypothesis = WorkflowHypothesis{.pattern = "Enquiries recur",
            .confidence = "likely",
            .observedSteps = {{"Gmail", "An enquiry", {"obs-1"}}, {"Google Sheets", "A new row", {"obs-2"}}},
            .assumptions = {"Rows are typed by hand"},
            .feasibilityChecks = {"Check row lookup"},
            .benefit = "Rows appear by themselves"},
        .episodes = std::vector<EvidenceEpisode>{{"obs-1", "obs-2"}},
        .feedback = "useful",
    };
}

} // namespace skeinwell::fixtures
