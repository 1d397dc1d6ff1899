#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

// What the details of one idea still being checked show: a task of task
// memory whose suggestion is not finished. Derived from the record and the
// saved setup failures each time it is drawn.
class DeferredWorkflowPresenter {
public:
    // What "More info" holds, decided in this order.
    enum class Form {
        question, // the question with an answer field and "Check guide"
        shortcut, // the steps of a guide that only simplifies the work
        retry, // the reason, the earlier guide and "Check guide again"
    };

    static constexpr std::string_view shortcutStatus = "This is a shortcut. It still needs you to do the work.";
    static constexpr std::string_view unconfirmedStatus = "An automation hasn\u2019t been confirmed for this task yet.";

    DeferredWorkflowPresenter(
        const TaskMemory::Record& record, const std::optional<std::map<std::string, std::string>>& setupFailures);

    // The held version when there is one, else the accepted one.
    const Opportunity& suggestion() const { return m_suggestion; }
    std::string_view statusLine() const;
    // The guide's question, trimmed, when it has one; else the suggestion's
    // own question as stored while it needs clarification; else empty.
    const std::string& question() const { return m_question; }
    // The newest archived guide that was ready to use.
    const std::optional<ResearchedSetup>& earlierGuide() const { return m_earlierGuide; }
    // The guide's blocker, else the recorded setup failure, trimmed; none
    // when both are blank.
    const std::optional<std::string>& reasonText() const { return m_reasonText; }
    Form form() const;

    // "Check guide": an answer that is more than white space, while no guide
    // is being prepared and no review runs. The answer is sent as typed.
    static bool canCheckGuide(std::string_view answer, bool busy);

private:
    bool isSimplification() const;

    Opportunity m_suggestion;
    std::string m_question;
    std::optional<ResearchedSetup> m_earlierGuide;
    std::optional<std::string> m_reasonText;
};

} // namespace skeinwell
