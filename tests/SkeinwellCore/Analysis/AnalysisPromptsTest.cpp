#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Analysis/AutomationKnowledge.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

using namespace skeinwell;

namespace {

bool holdsWholeLine(std::string_view text, std::string_view line)
{
    for (std::string_view candidate : Text::lines(text))
        if (candidate == line)
            return true;
    return false;
}

} // namespace

TEST(AnalysisPromptsTest, EveryQuotedLineStandsAsAWholeLine)
{
    const std::string_view analyst = AnalysisAPI::instructions();
    const std::string_view direct = AutomaticWorkflowReview::instructions();
    const struct {
        std::string_view text;
        std::string_view line;
    } cases[] = {
        {analyst, "You are Tavrin, an automation opportunity analyst for ANY business and ANY apps."},
        {analyst, "Identify likely manual business processes and useful simplifications, not completed task counts."},
        {analyst, "One partial sequence can justify a POSSIBLE opportunity with a focused confirmation question."},
        {analyst, "Workflows can contain one app or many (including 3, 4, 5 or more), branches, pauses, human"},
        {analyst, "review and AI-assisted steps. They need not form identical source/destination pairs or fit a"},
        {analyst, "20-minute window. Titles and surface labels are fallible hints, not a fixed supported-app list."},
        {analyst, "Ground the opportunity in the smallest useful business operation supported by the screen text."},
        {analyst, "In observedSteps say \"views\", \"field visible\", or \"tag present\" unless a changed state or explicit"},
        {analyst, "completion signal supports a stronger verb. Put inferred actions in assumptions and the question."},
        {analyst, "Use possible when the central handoff or rule is inferred; likely requires recurring concrete"},
        {analyst, "semantic support, not just repeated screens or many citations. Cite only directly relevant screens"},
        {analyst, "per observedStep, assigned to the actual tool shown; a browser tab label alone is insufficient."},
        {analyst, "For each opportunity provide a hypothesis:"},
        {analyst, "pattern: specific observed relationship suggesting repetitive or rule-based work;"},
        {analyst, "confidence: possible for tentative/partial patterns, likely for coherent recurring evidence;"},
        {analyst, "observedSteps: tool, short factual observation, exact evidenceIDs (not proposed actions);"},
        {analyst, "assumptions: any inferred handoff, business rule, matching key or missing step;"},
        {analyst, "benefit: qualitative time/effort benefit, without invented quantities;"},
        {analyst, "feasibilityChecks: specific unknown capabilities needed to make the proposed workflow work."},
        {analyst, "Separate observedSteps from the proposed trigger and steps. Ask one useful confirmation question."},
        {analyst, "Do not assert exact occurrences, completed operations, measured savings or verified feasibility."},
        {analyst, "Include all relevant tools; do not truncate the chain to two or five apps. Set episodes to []."},
        {analyst, "Set id to a short arbitrary string and feedback to unreviewed. Avoid personal details."},
        {analyst, "Platform mechanics, reviewed 2026-10-04:"},
        {analyst, "Design principles for proposed workflows (not verified connector facts):"},
        {analyst, "If essential context is missing, put ONE short question in question/feasibilityChecks;"},
        {analyst, "Use stable record identifiers where available; do not assume redacted [EMAIL] placeholders"},
        {analyst, "establish matching people. Specify lookup/upsert and duplicate-prevention requirements."},
        {analyst, "Put required trigger/action/field/account checks in feasibilityChecks. All plans are conceptual"},
        {direct, "You are Tavrin, a helpful workmate for any business. Review the supplied small chronological"},
        {direct, "Assign EVERY input fragment ID exactly once to an observed group's candidateIDs or a discarded"},
        {direct, "candidate with a short reason. Recover missed work from original screens with [] candidateIDs."},
        {direct, "visible button was clicked. changeObserved requires a matching before-and-after state."},
        {direct, "Use state transitions and their chronological order to recognise the job. Separate individual"},
        {direct, "A suggestion addresses the SAME observed job. Its manualWork is one plain sentence beginning"},
        {direct, "with You/You're. manualAction is a short action such as Download, rename and save. Lead the title"},
        {direct, "workflow contains only the tools needed by the improved route; include an automation platform"},
        {direct, "short. Capability support is NOT verified by this review; include the actual unknowns in"},
        {direct, "feasibilityChecks. Do not add unobserved creation, subscriptions, publishing or source write-back."},
        {direct, "Use possible for inferred direction/rules; likely needs concrete recurring support. Repeated"},
        {direct, "copies of a screen and app switching alone are not useful patterns. Return suggestion null when"},
        {direct, "there is no worthwhile improvement or the work is already automated. Return zero decisions when"},
        {direct, "no job is supported. Ask ONE question only for an essential missing business fact; otherwise"},
        {direct, "question is empty and needsClarification false. Never ask which unrelated workflow was meant."},
        {direct, "Be friendly, clear and concise. Keep most strings under 180 characters, with only the necessary"},
    };
    for (const auto& quoted : cases)
        EXPECT_TRUE(holdsWholeLine(quoted.text, quoted.line)) << quoted.line;
}

TEST(AnalysisPromptsTest, AnalystTextIsFiveParagraphsThenThePlatformMechanics)
{
    const std::string_view text = AnalysisAPI::instructions();
    const std::string_view guidance = AutomationKnowledge::guidance();
    ASSERT_TRUE(text.ends_with(guidance));
    const std::string_view own = text.substr(0, text.size() - guidance.size());
    EXPECT_TRUE(own.ends_with(".\n")) << "the analyst's own text ends with one line feed";
    EXPECT_FALSE(own.ends_with("\n\n"));
    EXPECT_EQ(BusinessNotes::paragraphs(own).size(), 5u);
    EXPECT_TRUE(own.starts_with("You are Tavrin, an automation opportunity analyst"));

    const std::vector<std::string_view> mechanics = BusinessNotes::paragraphs(guidance);
    ASSERT_EQ(mechanics.size(), 2u);
    EXPECT_TRUE(mechanics[0].starts_with("Platform mechanics, reviewed 2026-10-04:\n"));
    EXPECT_TRUE(mechanics[1].starts_with("Design principles for proposed workflows (not verified connector facts):\n"));
    EXPECT_FALSE(guidance.ends_with("\n"));
}

TEST(AnalysisPromptsTest, DirectReviewTextHoldsTheSharedDestinationParagraphBetweenItsOwnTexts)
{
    const std::string_view text = AutomaticWorkflowReview::instructions();
    const std::string_view destination = WorkflowReview::destinationResultInstructions();
    const std::size_t at = text.find(destination);
    ASSERT_NE(at, std::string_view::npos);
    EXPECT_EQ(text.find(destination, at + 1), std::string_view::npos);
    EXPECT_EQ(text[at - 1], '\n') << "the review text ends with a line feed";
    EXPECT_TRUE(text.substr(at + destination.size()).starts_with("\nUse state transitions"));
    EXPECT_EQ(AutomaticWorkflowReview::instructions().data(), text.data()) << "assembled once";
}

// The ledger digests these texts and request bodies key the reply cache, so
// any edit must be deliberate: it invalidates stored evidence and replies.
TEST(AnalysisPromptsTest, FixedTextsArePinned)
{
    EXPECT_EQ(sha256Hex(AnalysisAPI::instructions()), "f6c1a8dc1333050d957590d93cbcbc44ff3b8755fe3b74945981e1bf9cc0ab1e");
    EXPECT_EQ(sha256Hex(AutomaticWorkflowReview::instructions()),
        "b82f1d01a4d9f2083e0fcd617344f42e594a27ef3892fb02368b0a6ca9773a47");
}

TEST(AnalysisPromptsTest, HelpPageSourcesAreOfficialPlatformPages)
{
    for (std::string_view source : AutomationKnowledge::sources) {
        const std::optional<Url> url = Url::parse(source);
        ASSERT_TRUE(url) << source;
        EXPECT_EQ(url->scheme, "https");
        EXPECT_TRUE(url->host == KnownHosts::makeHelp || url->host == KnownHosts::zapierHelp) << source;
    }
}
