#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/GuideResearch/SetupBrief.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompilerRevision.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"

namespace skeinwell::SetupResearch {

std::string workflowResearchText(const Opportunity& item, std::string_view memory, std::string_view accountScope,
    const BusinessMemory* businessMemory, const WorkflowRequirements& requirements)
{
    std::string text = brief(item, memory, false, accountScope, businessMemory, requirements);
    text += "\nDocumentation/capability policy: ";
    text += sourcePolicyRevision;
    text += ':';
    text += ModuleCatalog::revision;
    text += ':';
    text += SetupCapabilityCompiler::revision;
    return text;
}

std::string refreshLine(bool forceRefresh)
{
    return forceRefresh ? "\nRefresh request bookkeeping (not workflow requirements): " + Random::uuidUpper()
                        : std::string();
}

std::string researchInput(std::string_view text, std::string_view refreshLine)
{
    if (text.size() > maximumResearchTextBytes)
        throw AnalysisError(std::string(researchTextTooLargeMessage));
    std::string input(text);
    input += "\nChecked module definitions:\n";
    input += ModuleCatalog::context(text);
    input += "\nChecked UI labels:\n";
    input += ModuleCatalog::setupUI(text);
    input += refreshLine;
    return input;
}

std::set<std::string> cataloguePages(std::string_view text)
{
    std::set<std::string> pages;
    for (const ModuleCatalog::Module* module : ModuleCatalog::relevant(text))
        pages.insert(module->sourceURL);
    return pages;
}

} // namespace skeinwell::SetupResearch
