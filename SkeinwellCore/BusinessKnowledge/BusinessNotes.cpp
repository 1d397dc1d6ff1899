#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"

#include "SkeinwellCore/BusinessKnowledge/BusinessFact.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::BusinessNotes {

std::vector<std::string_view> paragraphs(std::string_view notes) { return Text::piecesBetween(notes, "\n\n"); }

std::string joinedParagraphs(const std::vector<std::string>& paragraphs)
{
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += "\n\n";
        out += paragraphs[i];
    }
    return out;
}

std::vector<std::string_view> linesAtLineBreaks(std::string_view text)
{
    // Byte length of the line break starting at `at`, or 0.
    const auto breakLength = [text](std::size_t at) -> std::size_t {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            return 1;
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("\xC2\x85"))
            return 2;
        if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
            return 3;
        return 0;
    };
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = breakLength(at)) {
            out.push_back(text.substr(start, at - start));
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

std::string answerText(std::string_view answer)
{
    const std::string trimmedAnswer = Text::trimmed(answer);
    std::string out;
    for (std::string_view line : linesAtLineBreaks(trimmedAnswer)) {
        if (line.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

bool startsAnswerParagraph(std::string_view paragraph) { return paragraph.starts_with(workflowContextPrefix); }

bool startsUntiedAnswer(std::string_view paragraph)
{
    return paragraph.starts_with(untiedQuestionStart) || paragraph.starts_with(untiedAnswerStart);
}

std::string_view firstLine(std::string_view paragraph) { return paragraph.substr(0, paragraph.find('\n')); }

std::optional<std::string_view> afterFirstLineStarting(const std::vector<std::string_view>& lines, std::string_view prefix)
{
    for (std::string_view line : lines)
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    return std::nullopt;
}

bool answersQuestion(std::string_view paragraph, std::string_view workflowID, std::string_view questionKey)
{
    const std::vector<std::string_view> lines = Text::lines(paragraph);
    if (lines.front() != std::string(workflowContextPrefix) + std::string(workflowID))
        return false;
    const std::optional<std::string_view> question = afterFirstLineStarting(lines, questionPrefix);
    return question && BusinessFact::questionKey(*question) == questionKey;
}

} // namespace skeinwell::BusinessNotes
