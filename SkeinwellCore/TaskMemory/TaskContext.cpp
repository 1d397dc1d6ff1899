#include <algorithm>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

namespace {

// Lines beyond these would crowd out the review's own observations.
constexpr std::size_t maximumTaskContextLines = 12;
// How much of an observation's text is searched for tool names.
constexpr std::size_t taskContextTextGraphemes = 500;

std::string taskContextLine(const TaskMemory::Record& record)
{
    const Opportunity& current = record.current;
    const std::string& task = current.workflow ? current.workflow->task : current.summary;
    const std::string outcome = current.workflow ? current.workflow->outcome : std::string();
    return "Previously recognised task " + record.id + ": " + task + ". Outcome: " + outcome
        + ". Feedback: " + current.feedback + ".";
}

} // namespace

std::string TaskMemory::context(const std::set<std::string>& tools) const
{
    std::set<std::string> wanted;
    for (const std::string& tool : tools)
        wanted.insert(Text::lowercased(tool));
    std::string text;
    std::size_t lines = 0;
    for (const Record& record : records) {
        if (lines == maximumTaskContextLines)
            break;
        const auto& named = record.current.tools;
        if (std::ranges::none_of(
                named, [&](const std::string& tool) { return wanted.contains(Text::lowercased(tool)); }))
            continue;
        if (lines++ > 0)
            text += '\n';
        text += taskContextLine(record);
    }
    return text;
}

std::string TaskMemory::context(ActivityView entries) const
{
    std::vector<std::string> seen;
    seen.reserve(entries.size());
    for (const Activity& entry : entries)
        seen.push_back(Text::lowercased(
            entry.app + " " + entry.title + " " + Text::graphemePrefix(entry.text, taskContextTextGraphemes)));
    // Each distinct name is searched once.
    std::set<std::string> searched;
    std::set<std::string> shown;
    for (const Record& record : records)
        for (const std::string& tool : record.current.tools) {
            std::string name = Text::lowercased(tool);
            if (!searched.insert(name).second)
                continue;
            if (std::ranges::any_of(
                    seen, [&](const std::string& text) { return text.find(name) != std::string::npos; }))
                shown.insert(std::move(name));
        }
    return context(shown);
}

} // namespace skeinwell
