#include "Skeinwell/Panels/AISharingPresenter.hpp"

#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::AISharingPresenter {

Button reviewButton(bool isAnalyzing, bool isDemo, bool isRemovingData, std::size_t observationCount)
{
    if (isAnalyzing)
        return Button{"Cancel review", true};
    return Button{"Review observations", !isDemo && !isRemovingData && observationCount >= 2};
}

bool canSaveKey(std::string_view apiKey) { return !Text::trimmed(apiKey).empty(); }

std::string keyPlaceholder(bool keyIsSaved) { return keyIsSaved ? "Replace saved API key" : "Paste your API key"; }

std::string keyStatus(bool keyIsSaved) { return keyIsSaved ? "Key saved in your desktop keyring" : "No key saved yet"; }

std::string automaticReviewNote(bool usesIncludedAI)
{
    return usesIncludedAI ? "Reviews new observations with Tavrin\u2019s AI service and OpenAI while you work."
                          : "Reviews new observations with OpenAI while you work, using your API key.";
}

std::vector<std::string> detailLines(
    bool usesIncludedAI, std::string_view modelName, const SavedState& state, const std::string& backgroundError)
{
    std::vector<std::string> lines;
    lines.push_back(usesIncludedAI
            ? "Tavrin sends observed text, control states, app names, window titles and timing to its AI service and "
              "OpenAI. When screenshots are enabled, automatic reviews include up to two useful images. The service "
              "keeps encrypted response checkpoints for up to 24 hours to avoid repeating paid requests. Provider "
              "retention policies also apply."
            : "Your API usage is billed to your OpenAI account. Automatic review shares observed text, control "
              "states, app names, window titles and timing while enabled. When screenshots are enabled, reviews "
              "include up to two useful images. The API request uses store: false; provider retention policies "
              "still apply.");
    lines.push_back("Captured screenshots appear in Activity. Detected email addresses and secrets are masked "
                    "locally, but other private details may remain. Pause or exclude private work. Manually "
                    "attached screenshots need your own review.");
    lines.push_back("Setup guides also use your saved business knowledge.");
    if (modelName == defaultModel)
        lines.push_back("Medium reasoning \u00B7 response allowance includes reasoning. Model changes start a fresh "
                        "analysis.");
    if (state.lastAnalysisUsage)
        lines.push_back(UsageAccounting::display(*state.lastAnalysisUsage));
    if (!backgroundError.empty())
        lines.push_back(backgroundError);
    if (state.lastBackgroundUsage)
        lines.push_back("Background preparation \u00B7 " + UsageAccounting::display(*state.lastBackgroundUsage));
    if (state.lastSetupUsage)
        lines.push_back("Workflow setup \u00B7 " + UsageAccounting::display(*state.lastSetupUsage));
    return lines;
}

} // namespace skeinwell::AISharingPresenter
