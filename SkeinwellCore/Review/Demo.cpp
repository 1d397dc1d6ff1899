#include "SkeinwellCore/Review/Demo.hpp"

#include <string>

#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::Demo {

namespace {

constexpr int cycles = 3;
constexpr double cycleSeconds = 900;
constexpr double sheetDelaySeconds = 45;
constexpr double replyDelaySeconds = 100;

// The example observations are shown as if read in a browser.
Activity browserObservation(std::string id, Date time, std::string_view title, const std::string& text)
{
    return Activity(std::move(id), time, "Safari", "com.apple.Safari", title, text);
}

WorkflowHypothesis exampleHypothesis()
{
    return {
        .pattern = "Similar enquiry fields and replies recur across the example records.",
        .confidence = "possible",
        .observedSteps = {
            {"Gmail", "Enquiries contain project details", {"demo-mail-0", "demo-mail-1"}},
            {"Google Sheets", "Related project details appear in tracker rows", {"demo-sheet-0", "demo-sheet-1"}},
        },
        .assumptions = {"These records are entered manually"},
        .feasibilityChecks = {"Check available trigger and row lookup actions"},
        .benefit = "Your tracker is filled in and your welcome reply is drafted.",
    };
}

std::vector<WorkflowMapStep> exampleWorkflowMap()
{
    return {
        {{"Gmail"}, "New enquiry arrives"},
        {{"Make"}, "Read details; check for duplicates"},
        {{"Google Sheets"}, "Add the enquiry"},
        {{"Gmail"}, "Draft your welcome reply"},
    };
}

} // namespace

std::vector<Activity> entries(Date now)
{
    std::vector<Activity> observations;
    observations.reserve(cycles * 3);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::string index = Text::decimal(cycle);
        const std::string project = "Sample Project " + Text::decimal(cycle + 1);
        const Date base = now - (cycles - cycle) * cycleSeconds;
        observations.push_back(browserObservation("demo-mail-" + index, base, "Gmail — New project enquiry",
            "New enquiry: " + project
                + ". Company: Example Studio. Request: website redesign. Please send our onboarding checklist."));
        observations.push_back(browserObservation("demo-sheet-" + index, base + sheetDelaySeconds,
            "Google Sheets — Enquiry tracker",
            "Enquiry tracker. New row: " + project + ", Example Studio, website redesign, New, onboarding pending."));
        observations.push_back(browserObservation("demo-reply-" + index, base + replyDelaySeconds, "Gmail — Compose",
            "To: [EMAIL]. Thanks for your enquiry about " + project
                + ". Here is our onboarding checklist and booking link."));
    }
    return observations;
}

AnalysisResult result()
{
    Opportunity suggestion{
        .id = Random::uuidUpper(),
        .title = "Add new enquiries to your tracker automatically",
        .summary = "You’re copying enquiry details from Gmail into your spreadsheet and writing similar replies.",
        .tools = {"Gmail", "Make", "Google Sheets"},
        .trigger = "An incoming enquiry matching a rule you approve",
        .steps = {"Extract the agreed enquiry fields.", "Check for an existing entry before creating a tracker row.",
            "Prepare a welcome email draft for your review."},
        .workflowMap = exampleWorkflowMap(),
        .evidenceIDs = {"demo-mail-0", "demo-sheet-0", "demo-reply-0", "demo-mail-1", "demo-sheet-1", "demo-reply-1"},
        .question = "Do you manually update the tracker and send the same checklist for each enquiry?",
        .caveat = "Illustrative only. Check connector actions, your account plans, and exception handling before "
                  "building.",
        .hypothesis = exampleHypothesis(),
        .feedback = "unreviewed",
    };
    return {
        .summary = "Example only — this is synthetic activity, not an observation of your work.",
        .opportunities = {std::move(suggestion)},
        .diagnostics = std::nullopt,
    };
}

} // namespace skeinwell::Demo
