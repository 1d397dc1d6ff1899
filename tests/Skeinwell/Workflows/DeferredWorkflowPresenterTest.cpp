#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Skeinwell/Workflows/DeferredWorkflowPresenter.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Form = DeferredWorkflowPresenter::Form;
using Failures = std::optional<std::map<std::string, std::string>>;

ResearchedSetup deferredGuide(std::string blocker, std::string question)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.blocker = std::move(blocker);
    guide.question = std::move(question);
    return guide;
}

// A guide that only simplifies the work: ready, but not on an automation
// platform and without a run plan.
ResearchedSetup shortcutGuide(std::string question = "")
{
    ResearchedSetup guide = deferredGuide("", std::move(question));
    guide.platform = "Spreadsheet";
    guide.runPlan.reset();
    return guide;
}

TaskMemory::Record deferredRecord(std::optional<ResearchedSetup> guide, bool needsClarification = false)
{
    TaskMemory::Record record;
    record.id = "task-1";
    record.current = fixtures::plainSuggestion("task-1", "Enquiries to the tracker");
    record.current.researchedSetup = std::move(guide);
    record.current.needsClarification = needsClarification;
    return record;
}

TEST(DeferredWorkflowPresenterTest, QuestionAndForm)
{
    const std::string ownQuestion = fixtures::plainSuggestion("x", "x").question;
    const struct {
        const char* name;
        TaskMemory::Record record;
        std::string question;
        Form form;
        std::string_view status;
    } cases[] = {
        {"the guide's question, trimmed", deferredRecord(deferredGuide("", "\n  Which sheet?  \n")), "Which sheet?",
            Form::question, DeferredWorkflowPresenter::unconfirmedStatus},
        {"a blank guide question and clarification: the own question as stored",
            deferredRecord(deferredGuide("", " \n "), true), ownQuestion, Form::question,
            DeferredWorkflowPresenter::unconfirmedStatus},
        {"a blank guide question without clarification", deferredRecord(deferredGuide("", " \n ")), "", Form::retry,
            DeferredWorkflowPresenter::unconfirmedStatus},
        {"no guide, needs clarification", deferredRecord(std::nullopt, true), ownQuestion, Form::question,
            DeferredWorkflowPresenter::unconfirmedStatus},
        {"a shortcut without a question", deferredRecord(shortcutGuide()), "", Form::shortcut,
            DeferredWorkflowPresenter::shortcutStatus},
        {"a shortcut asking a question", deferredRecord(shortcutGuide("Which folder?")), "Which folder?",
            Form::question, DeferredWorkflowPresenter::unconfirmedStatus},
    };
    for (const auto& entry : cases) {
        const DeferredWorkflowPresenter details(entry.record, std::nullopt);
        EXPECT_EQ(details.question(), entry.question) << entry.name;
        EXPECT_EQ(details.form(), entry.form) << entry.name;
        EXPECT_EQ(details.statusLine(), entry.status) << entry.name;
    }

    // An own question that is empty asks nothing.
    TaskMemory::Record silent = deferredRecord(std::nullopt, true);
    silent.current.question = "";
    EXPECT_EQ(DeferredWorkflowPresenter(silent, std::nullopt).form(), Form::retry);
    // The own question is taken as stored, surrounding spaces and all.
    silent.current.question = "  Which sheet? ";
    EXPECT_EQ(DeferredWorkflowPresenter(silent, std::nullopt).question(), "  Which sheet? ");
}

TEST(DeferredWorkflowPresenterTest, TheHeldVersionIsShown)
{
    TaskMemory::Record record = deferredRecord(std::nullopt);
    record.pending = fixtures::plainSuggestion("task-1", "Held version");
    record.pending->researchedSetup = shortcutGuide();
    const DeferredWorkflowPresenter details(record, std::nullopt);
    EXPECT_EQ(details.suggestion().title, "Held version");
    EXPECT_EQ(details.form(), Form::shortcut);
}

TEST(DeferredWorkflowPresenterTest, CheckGuideNeedsAnAnswerAndIdleModel)
{
    const struct {
        std::string answer;
        bool busy;
        bool enabled;
    } cases[] = {
        {"", false, false},
        {"   \n\t ", false, false},
        {" x ", false, true},
        {" x ", true, false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DeferredWorkflowPresenter::canCheckGuide(entry.answer, entry.busy), entry.enabled)
            << '"' << entry.answer << "\" busy " << entry.busy;
}

TEST(DeferredWorkflowPresenterTest, ReasonIsTheFirstNonBlankOfBlockerAndFailure)
{
    const Failures failure = std::map<std::string, std::string>{{"task-1", "  The guide could not be prepared.\n"}};
    const Failures otherTask = std::map<std::string, std::string>{{"task-2", "Another task failed."}};
    const struct {
        const char* name;
        std::optional<ResearchedSetup> guide;
        Failures failures;
        std::optional<std::string> reason;
    } cases[] = {
        {"blank blocker with a failure", deferredGuide(" \n ", ""), failure, "The guide could not be prepared."},
        {"a blocker wins", deferredGuide(" Needs an API plan. ", ""), failure, "Needs an API plan."},
        {"no guide, a failure", std::nullopt, failure, "The guide could not be prepared."},
        {"a failure of another task", std::nullopt, otherTask, std::nullopt},
        {"nothing recorded", deferredGuide("", ""), std::nullopt, std::nullopt},
        {"both blank", deferredGuide(" ", ""), std::map<std::string, std::string>{{"task-1", "\n"}}, std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DeferredWorkflowPresenter(deferredRecord(entry.guide), entry.failures).reasonText(), entry.reason)
            << entry.name;
}

TEST(DeferredWorkflowPresenterTest, EarlierGuideIsTheNewestReadyArchivedOne)
{
    const auto archived = [](std::optional<ResearchedSetup> guide, std::string platform) {
        if (guide)
            guide->platform = std::move(platform);
        TaskMemory::ArchivedRevision revision;
        revision.id = "task-1";
        revision.current = fixtures::plainSuggestion("task-1", "Earlier");
        revision.current.researchedSetup = std::move(guide);
        return revision;
    };
    const struct {
        const char* name;
        std::optional<std::vector<TaskMemory::ArchivedRevision>> history; // oldest first
        std::optional<std::string> platform;
    } cases[] = {
        {"no archive", std::nullopt, std::nullopt},
        {"newest not ready, an older one ready",
            std::vector{archived(fixtures::readyGuide(), "oldest"), archived(fixtures::readyGuide(), "older"),
                archived(deferredGuide("Blocked.", ""), "newest"), archived(std::nullopt, "")},
            "older"},
        {"none ready", std::vector{archived(deferredGuide("", "Which?"), "a"), archived(std::nullopt, "")},
            std::nullopt},
    };
    for (const auto& entry : cases) {
        TaskMemory::Record record = deferredRecord(std::nullopt);
        record.history = entry.history;
        const DeferredWorkflowPresenter details(record, std::nullopt);
        const auto& guide = details.earlierGuide();
        EXPECT_EQ(guide ? std::optional<std::string>(guide->platform) : std::nullopt, entry.platform) << entry.name;
    }
}

} // namespace
} // namespace skeinwell
