#include "Skeinwell/Workflows/DeferredWorkflowPresenter.hpp"

#include <ranges>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"

namespace skeinwell {

namespace {

std::string deferredQuestion(const Opportunity& item)
{
    if (item.researchedSetup) {
        std::string asked = Text::trimmed(item.researchedSetup->question);
        if (!asked.empty())
            return asked;
    }
    return item.asksForClarification() ? item.question : std::string();
}

std::optional<ResearchedSetup> newestReadyArchivedGuide(const TaskMemory::Record& record)
{
    for (const TaskMemory::ArchivedRevision& revision : std::views::reverse(record.archived()))
        if (revision.current.researchedSetup && revision.current.researchedSetup->ready())
            return revision.current.researchedSetup;
    return std::nullopt;
}

std::optional<std::string> deferredReason(const Opportunity& item, const TaskMemory::Record& record,
    const std::optional<std::map<std::string, std::string>>& setupFailures)
{
    if (item.researchedSetup) {
        std::string blocker = Text::trimmed(item.researchedSetup->blocker);
        if (!blocker.empty())
            return blocker;
    }
    if (setupFailures) {
        const auto failure = setupFailures->find(record.id);
        if (failure != setupFailures->end()) {
            std::string text = Text::trimmed(failure->second);
            if (!text.empty())
                return text;
        }
    }
    return std::nullopt;
}

} // namespace

DeferredWorkflowPresenter::DeferredWorkflowPresenter(
    const TaskMemory::Record& record, const std::optional<std::map<std::string, std::string>>& setupFailures)
    : m_suggestion(record.pending ? *record.pending : record.current)
    , m_question(deferredQuestion(m_suggestion))
    , m_earlierGuide(newestReadyArchivedGuide(record))
    , m_reasonText(deferredReason(m_suggestion, record, setupFailures))
{
}

bool DeferredWorkflowPresenter::isSimplification() const
{
    return m_suggestion.researchedSetup
        && deliveryKind(*m_suggestion.researchedSetup) == GuideDeliveryKind::simplification;
}

std::string_view DeferredWorkflowPresenter::statusLine() const
{
    return isSimplification() ? shortcutStatus : unconfirmedStatus;
}

DeferredWorkflowPresenter::Form DeferredWorkflowPresenter::form() const
{
    if (!m_question.empty())
        return Form::question;
    return isSimplification() ? Form::shortcut : Form::retry;
}

bool DeferredWorkflowPresenter::canCheckGuide(std::string_view answer, bool busy)
{
    return !busy && !Text::trimmed(answer).empty();
}

} // namespace skeinwell
