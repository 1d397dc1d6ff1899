#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The owner's notes text: paragraphs separated by one empty line, and the
// answer paragraphs written for one workflow, of the form
//   Workflow context: <workflow id>
//   Question: <question on one line>
//   Your answer: <first line of the answer>
//   <further lines of the answer>
// Shared by the operations that write notes and those that read them.
namespace skeinwell::BusinessNotes {

inline constexpr std::string_view workflowContextPrefix = "Workflow context: ";
inline constexpr std::string_view questionPrefix = "Question: ";
inline constexpr std::string_view answerPrefix = "Your answer: ";
// Paragraphs of answers not tied to a workflow start with these; no rule
// changes or reads them.
inline constexpr std::string_view untiedQuestionStart = "Question:";
inline constexpr std::string_view untiedAnswerStart = "Your answer:";

// The expressions that cut the owner's free text into statements and judge
// them (ICU syntax). Anchored ones must match at the start of the text; all
// but the sentence and list-marker expressions ignore case.
inline constexpr std::string_view historyPattern =
    R"(^(?:example\b|for example\b|e\.g\.|previous(?:ly)?\b|histor(?:y|ical)\b|earlier\b|past (?:task|workflow)\b|for\b.+\b(?:task|workflow)\b|(?:i|we) (?:used|did|previously|earlier)\b))";
inline constexpr std::string_view instructionPattern =
    R"(^(?:please\s+)?(?:use|add|apply|set|filter|map|send|create|update|match|read|select|choose|watch|run|connect|schedule|download|rename|save|delete|remove|move|copy|check|then|when|if)\b)";
inline constexpr std::string_view sentencePattern =
    R"((?<=[.!?])\s+(?=[A-Z]))";
inline constexpr std::string_view listMarkerPattern =
    "^\\s*(?:[-*\u2022]|\\d+[.)])\\s+";
inline constexpr std::string_view continuationPattern =
    R"(^(?:(?:it|they|these|those|that|this|no)\b|the (?:same|record|field|identifier|connection)\b))";
inline constexpr std::string_view hedgePattern =
    R"(\b(?:maybe|perhaps|might|could|possibly|unclear|unknown|not sure|unsure|seems?|appears?)\b)";
inline constexpr std::string_view possessionPattern =
    R"(\b(?:stores?|holds?|contains?|keeps?|retains?|provides?|has|have|adds|creates|links?|connects?|identifies|references)\b)";
inline constexpr std::string_view storagePattern =
    R"(\b(?:is|are)\s+(?:not\s+)?(?:stored|held|kept|saved|recorded|linked|available|created|added)\b)";

// The pieces between each "\n\n", cut from left to right: a third line feed
// starts the next paragraph. An empty text is one empty paragraph.
std::vector<std::string_view> paragraphs(std::string_view notes);
std::string joinedParagraphs(const std::vector<std::string>& paragraphs);
// The pieces between any two line-break characters (LF, CR, VT, FF, NEL,
// LS, PS), empty pieces included; CR LF is two breaks.
std::vector<std::string_view> linesAtLineBreaks(std::string_view text);
// The form in which an answer is written into the notes and kept as a fact:
// trimmed, split at line breaks, empty lines dropped, joined with line feeds.
std::string answerText(std::string_view answer);
// Whether the paragraph is an answer paragraph (or an untied question or
// answer) rather than the owner's free text.
bool startsAnswerParagraph(std::string_view paragraph);
bool startsUntiedAnswer(std::string_view paragraph);
// The first line of `paragraph` (lines split at line feeds).
std::string_view firstLine(std::string_view paragraph);
// What follows `prefix` on the first line of `lines` that starts with it.
std::optional<std::string_view> afterFirstLineStarting(const std::vector<std::string_view>& lines, std::string_view prefix);
// Whether the paragraph belongs to `workflowID` and asks the question whose
// key is `questionKey`.
bool answersQuestion(std::string_view paragraph, std::string_view workflowID, std::string_view questionKey);

} // namespace skeinwell::BusinessNotes
