#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"

#include <algorithm>
#include <array>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

namespace skeinwell::AutomaticScreenshotPolicy {

namespace {

// Both patterns read the lower-cased window title.
const Regex& documentationTitlePattern()
{
    static const Regex pattern(R"(\b(docs|documentation|reference|guide|help)\b)");
    return pattern;
}

const Regex& signInTitlePattern()
{
    static const Regex pattern(
        R"(\b(sign[ -]?in|log[ -]?in|login|authentication|api[ _-]?keys|key management|credentials|passwords)\b)");
    return pattern;
}

// Reads the lower-cased observation text: words that suggest the screen
// shows a selection or a state the text cannot convey.
const Regex& selectionWordPattern()
{
    static const Regex pattern(R"(\b(checkbox|radio|selected|checked|unchecked|option|dropdown|drop-down|tag|tags|)"
                               R"(label|labels|category|status|filter|apply|save)\b)");
    return pattern;
}

constexpr std::int64_t maximumScore = 100;
constexpr std::size_t minimumEligibleWords = 3;
// A screen without selection words or field lines needs this much text
// before a picture of it can add anything.
constexpr std::size_t minimumWordsWithoutCues = 12;
constexpr std::size_t wordsForTextBonus = 15;

// Bytes of the line break that starts at `i` (CR, LF, VT, FF, NEL, LS or
// PS), or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t i)
{
    constexpr std::string_view singleByte = "\n\r\v\f";
    constexpr std::array<std::string_view, 3> multiByte = {"\u0085", "\u2028", "\u2029"};
    if (singleByte.find(text[i]) != std::string_view::npos)
        return 1;
    for (std::string_view lineBreak : multiByte)
        if (text.substr(i).starts_with(lineBreak))
            return lineBreak.size();
    return 0;
}

// The text cut at every line-break character.
std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakLength(text, i)) {
            lines.push_back(text.substr(start, i - start));
            start = i += length;
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::size_t wordCount(std::string_view text) { return Text::splitWhitespace(text).size(); }

// The observation text as the sanitiser's sensitive-screen test reads
// recognised lines.
bool isSensitiveText(std::string_view text)
{
    std::vector<ScreenshotSanitizer::Line> lines;
    for (std::string_view line : textLines(text)) {
        ScreenshotSanitizer::Line recognised;
        recognised.text = std::string(line);
        lines.push_back(std::move(recognised));
    }
    return ScreenshotSanitizer::isSensitiveScreen(lines);
}

bool isSignInTitle(std::string_view title)
{
    const std::string lowered = Text::lowercased(title);
    return !documentationTitlePattern().search(lowered) && signInTitlePattern().search(lowered);
}

std::size_t fieldLineCount(std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count_if(textLines(text), [](std::string_view line) {
        return line.find(':') != std::string_view::npos || line.find('\t') != std::string_view::npos;
    }));
}

bool isPresentAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

Decision capped(std::int64_t score, std::string_view reason)
{
    Decision decision;
    decision.score = std::min(score, maximumScore);
    decision.reason = std::string(reason);
    return decision;
}

} // namespace

bool isEligible(const Activity& entry)
{
    return EvidencePolicy::role(entry) != EvidencePolicy::excluded
        && !Privacy::defaultExclusions().excludes(entry.app, entry.bundleID, entry.title) && !isSignInTitle(entry.title)
        && !isSensitiveText(entry.text) && entry.hasReadableText() && wordCount(entry.text) >= minimumEligibleWords;
}

bool requiresVisualEvidence(const Activity& entry)
{
    if (!isEligible(entry) || EvidencePolicy::role(entry) != EvidencePolicy::work)
        return false;
    if (entry.visualEvidenceNeeded)
        return *entry.visualEvidenceNeeded;
    return entry.lowConfidenceFieldOCR == true || ScreenshotSanitizer::hasAmbiguousSelection(entry.text);
}

std::string surfaceID(const Activity& entry)
{
    return Sha256Hasher().field(entry.bundleID).field(entry.title).finalHex();
}

namespace {

// What an observation that needs a frame gives every decision about one.
struct Cues {
    Date time;
    std::string surface;
    bool selectionWords = false;
    std::int64_t base = 0;
};

// None when no frame of the observation can add evidence, whatever it shows.
std::optional<Cues> cuesOf(const Activity& entry, std::optional<Date> capturedAt)
{
    if (!requiresVisualEvidence(entry))
        return std::nullopt;
    const Date time = capturedAt.value_or(entry.timestamp);
    if (!time.isFinite())
        return std::nullopt;
    const bool selectionWords = selectionWordPattern().search(Text::lowercased(entry.text));
    const std::size_t fieldLines = fieldLineCount(entry.text);
    const std::size_t words = wordCount(entry.text);
    if (!selectionWords && fieldLines == 0 && words < minimumWordsWithoutCues)
        return std::nullopt;
    const std::int64_t base = std::min<std::int64_t>(5 * static_cast<std::int64_t>(fieldLines), 15)
        + (selectionWords ? 45 : 20) + (words >= wordsForTextBonus ? 10 : 0);
    return Cues{time, surfaceID(entry), selectionWords, base};
}

// Whether the selection state may have changed since `previous`, before
// the new state is known.
bool selectionMayChange(const Cues& cues, const CaptureState& previous)
{
    return previous.surfaceID == cues.surface && cues.selectionWords
        && isPresentAndNotEmpty(previous.selectionStateFingerprint);
}

bool textAsBefore(const Activity& entry, const CaptureState& previous)
{
    return previous.contentFingerprint && *previous.contentFingerprint == entry.textEvidenceFingerprint();
}

} // namespace

FrameNeed frameNeed(const Activity& entry, const std::optional<CaptureState>& previous, std::optional<Date> capturedAt)
{
    const auto cues = cuesOf(entry, capturedAt);
    if (!cues)
        return FrameNeed::none;
    if (!previous)
        return FrameNeed::any;
    const double elapsed = cues->time - previous->capturedAt;
    if (elapsed < 0)
        return FrameNeed::none;
    if (!textAsBefore(entry, *previous) && elapsed >= minimumInterval)
        return FrameNeed::any;
    return selectionMayChange(*cues, *previous) ? FrameNeed::newSelectionState : FrameNeed::none;
}

std::optional<Decision> decision(const Activity& entry, std::string_view visualFingerprint,
    const std::optional<std::string>& selectionStateFingerprint, const std::optional<CaptureState>& previous,
    std::optional<Date> capturedAt)
{
    if (visualFingerprint.empty())
        return std::nullopt;
    const auto cues = cuesOf(entry, capturedAt);
    if (!cues)
        return std::nullopt;
    const std::int64_t base = cues->base;

    if (!previous)
        return capped(base + 10, entry.lowConfidenceFieldOCR == true ? lowConfidenceReason : ambiguousSelectionReason);
    if (previous->visualFingerprint == visualFingerprint)
        return std::nullopt;
    const double elapsed = cues->time - previous->capturedAt;
    if (elapsed < 0)
        return std::nullopt;
    const bool sameSurface = previous->surfaceID == cues->surface;
    const bool selectionChanged = selectionMayChange(*cues, *previous)
        && isPresentAndNotEmpty(selectionStateFingerprint)
        && *selectionStateFingerprint != *previous->selectionStateFingerprint;
    if (!selectionChanged && textAsBefore(entry, *previous))
        return std::nullopt;
    if (selectionChanged)
        return capped(base + 35, selectionChangedReason);
    if (elapsed >= minimumInterval)
        return sameSurface ? capped(base + 10, fieldsChangedReason) : capped(base + 20, newSurfaceReason);
    return std::nullopt;
}

} // namespace skeinwell::AutomaticScreenshotPolicy
