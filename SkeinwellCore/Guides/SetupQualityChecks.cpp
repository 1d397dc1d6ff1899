#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Guides/ModuleCatalogCheck.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"

namespace skeinwell::SetupResearch {

namespace {

using Step = ResearchedSetup::Step;
using Node = ResearchedSetup::SetupNode;
using Code = std::optional<std::string_view>;

constexpr std::array<std::string_view, 3> qualityRunPlanModes = {"event", "scheduled", "manual"};
constexpr std::array<std::string_view, 5> qualityTargetKinds = {"module", "filter", "retry", "settings", "external"};
// Parts of the automation that the platform's own pages document.
constexpr std::array<std::string_view, 3> qualityPlatformPartKinds = {"filter", "retry", "settings"};
constexpr std::array<std::string_view, 2> qualityStructuredTypes = {"object", "array"};
// Instructions that hide missing knowledge of the editor; compared with
// lines already lower-cased.
constexpr std::array<std::string_view, 6> qualityVagueInstructions = {
    "use its stored value",
    "reliable matching identifier",
    "confirmed level-to-tag rule",
    "add a filter on the outgoing connection",
    "select the sample\u2019s location field",
    "select the sample's location field",
};

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Not blank, at most `limit` characters, and on one line.
bool isShortWithin(std::string_view text, std::size_t limit)
{
    return !Text::trimmed(text).empty() && Text::graphemeCount(text) <= limit
        && text.find('\n') == std::string_view::npos;
}

bool allShortWithin(const std::vector<std::string>& texts, std::size_t limit)
{
    return std::all_of(
        texts.begin(), texts.end(), [limit](const std::string& text) { return isShortWithin(text, limit); });
}

class QualityChecker {
public:
    QualityChecker(const ResearchedSetup& guide, const std::set<std::string>& sources)
        : m_guide(guide), m_sources(sources), m_nodes(setupNodes(guide))
    {
    }

    // The code of the first failing check, or none. The catalogue's own
    // configuration check throws its error from here directly.
    Code firstFailure() const
    {
        if (Code code = summaryFailure())
            return code;
        if (!m_guide.blocker.empty() || !m_guide.question.empty())
            return m_guide.steps.empty() ? Code() : QualityCheck::blockedGuideHasSteps;
        if (Code code = shapeFailure())
            return code;
        if (Code code = runPlanFailure())
            return code;
        for (const Step& step : m_guide.steps)
            if (Code code = placementFailure(step))
                return code;
        for (std::size_t index = 0; index < m_guide.steps.size(); ++index)
            if (Code code = contentFailure(index))
                return code;
        return wholeModuleFailure();
    }

private:
    bool citedOfficial(const std::string& url) const
    {
        return official(url) && !m_sources.empty() && m_sources.contains(url);
    }

    bool allCitedOfficial(const std::vector<std::string>& urls) const
    {
        return std::all_of(urls.begin(), urls.end(), [this](const std::string& url) { return citedOfficial(url); });
    }

    const ModuleCatalog::Module* catalogueModule(std::string_view app, std::string_view action) const
    {
        return ModuleCatalog::definition(app, action, m_guide.platform);
    }

    const Node* node(std::string_view id, std::size_t* position = nullptr) const
    {
        for (std::size_t index = 0; index < m_nodes.size(); ++index)
            if (m_nodes[index].id == id) {
                if (position)
                    *position = index;
                return &m_nodes[index];
            }
        return nullptr;
    }

    Code summaryFailure() const
    {
        if (Text::graphemeCount(m_guide.platform) > 80 || m_guide.platform.find('\n') != std::string::npos
            || Text::graphemeCount(m_guide.blocker) > 350 || Text::graphemeCount(m_guide.question) > 200)
            return QualityCheck::summaryFormat;
        return {};
    }

    Code shapeFailure() const
    {
        if (!isShortWithin(m_guide.platform, 80))
            return QualityCheck::summaryFormat;
        if (m_guide.steps.empty() || m_guide.steps.size() > 20 || m_guide.test.size() != 2
            || !allShortWithin(m_guide.test, 180))
            return QualityCheck::stepOrTestFormat;
        return {};
    }

    Code runPlanFailure() const
    {
        if (!m_guide.runPlan)
            return {};
        const ResearchedSetup::RunPlan& plan = *m_guide.runPlan;
        if (!isOneOf(plan.mode, qualityRunPlanModes) || !isShortWithin(plan.summary, 1200)
            || plan.activation.size() != 2 || !allShortWithin(plan.activation, 180) || plan.sourceURLs.empty()
            || !allCitedOfficial(plan.sourceURLs))
            return QualityCheck::runPlan;
        const ModuleCatalog::Module* first
            = m_nodes.empty() ? nullptr : catalogueModule(m_nodes.front().app, m_nodes.front().action);
        if (plan.mode == "event" && first && first->kind != "instant_trigger")
            return QualityCheck::eventNeedsTrigger;
        if (plan.mode == "scheduled" && first && first->kind == "instant_trigger")
            return QualityCheck::scheduledInstantTrigger;
        return {};
    }

    Code placementFailure(const Step& step) const
    {
        const std::string_view kind = step.target ? std::string_view(step.target->kind) : "module";
        if (m_guide.preserveSetupOrder) {
            const auto& urls = step.sourceURLs;
            if (isOneOf(kind, qualityPlatformPartKinds)) {
                if (std::none_of(urls.begin(), urls.end(),
                        [this](const std::string& url) { return sourceSupportsPlatform(m_guide.platform, url); }))
                    return QualityCheck::unrelatedSettingsSource;
            } else if (std::none_of(urls.begin(), urls.end(), [&](const std::string& url) {
                           return sourceSupports(step.app, url, std::string_view(m_guide.platform));
                       }))
                return QualityCheck::unrelatedModuleSource;
        }
        if (!step.target)
            return {};
        const ResearchedSetup::Target& target = *step.target;
        if (!isOneOf(target.kind, qualityTargetKinds))
            return QualityCheck::setupTarget;
        if (target.kind == "filter") {
            std::size_t position = 0;
            if (!step.moduleInstance || !node(*step.moduleInstance, &position) || position + 1 >= m_nodes.size()
                || target.toModule != m_nodes[position + 1].id)
                return QualityCheck::filterConnection;
        } else if (target.kind == "retry" || target.kind == "external") {
            if (!step.moduleInstance || !node(*step.moduleInstance) || !target.toModule.empty())
                return QualityCheck::setupOwner;
        } else if (!target.toModule.empty())
            return QualityCheck::unexpectedConnection;
        return {};
    }

    Code contentFailure(std::size_t index) const
    {
        const Step& step = m_guide.steps[index];
        if (step.moduleInstance && !isShortWithin(*step.moduleInstance, 80))
            return QualityCheck::moduleInstanceFormat;
        if (step.location && !isShortWithin(*step.location, 100))
            return QualityCheck::setupLocation;
        if (hasUnclearLines(step))
            return QualityCheck::unclearSetupInstruction;
        if (!matchesCatalogueModule(step))
            return QualityCheck::moduleDefinitionMismatch;
        if (step.bindings)
            if (Code code = bindingFailure(index))
                return code;
        if (!isShortWithin(step.app, 80) || !isShortWithin(step.action, 100) || !isShortWithin(step.heading, 70)
            || step.lines.size() != 2 || !allShortWithin(step.lines, 180) || step.sourceURLs.empty()
            || !allCitedOfficial(step.sourceURLs))
            return QualityCheck::stepCopyOrSource;
        return {};
    }

    static bool hasUnclearLines(const Step& step)
    {
        std::set<std::string> seen;
        for (const std::string& line : step.lines) {
            std::string lowered = Text::trimmed(Text::lowercased(line));
            for (std::string_view vague : qualityVagueInstructions)
                if (lowered.find(vague) != std::string::npos)
                    return true;
            if (!seen.insert(std::move(lowered)).second)
                return true;
        }
        return false;
    }

    bool matchesCatalogueModule(const Step& step) const
    {
        if (!step.moduleID || step.moduleID->empty())
            return true;
        const auto& modules = ModuleCatalog::modules();
        const auto module = std::find_if(
            modules.begin(), modules.end(), [&](const ModuleCatalog::Module& m) { return m.id == *step.moduleID; });
        if (module == modules.end())
            return false;
        const std::string app = Text::lowercased(step.app);
        if (std::none_of(module->aliases.begin(), module->aliases.end(),
                [&](const std::string& alias) { return Text::lowercased(alias) == app; })
            || module->action != step.action)
            return false;
        return m_guide.preserveSetupOrder || citesModulePage(step, module->sourceURL);
    }

    // The module's page is cited by the step or by another step of the same
    // module on the canvas.
    bool citesModulePage(const Step& step, const std::string& page) const
    {
        const auto cites = [&page](const Step& candidate) {
            return std::find(candidate.sourceURLs.begin(), candidate.sourceURLs.end(), page)
                != candidate.sourceURLs.end();
        };
        if (cites(step))
            return true;
        if (!step.moduleInstance || step.moduleInstance->empty())
            return false;
        return std::any_of(m_guide.steps.begin(), m_guide.steps.end(), [&](const Step& sibling) {
            return &sibling != &step && sibling.moduleInstance == step.moduleInstance
                && sibling.moduleID == step.moduleID && sibling.app == step.app && sibling.action == step.action
                && cites(sibling);
        });
    }

    Code bindingFailure(std::size_t index) const
    {
        const Step& step = m_guide.steps[index];
        const std::vector<ResearchedSetup::Binding>& bindings = *step.bindings;
        std::set<std::string> bound;
        for (const ResearchedSetup::Binding& binding : bindings)
            bound.insert(binding.input);
        if (bindings.size() != step.inputs.size() || bound.size() != bindings.size()
            || bound != std::set<std::string>(step.inputs.begin(), step.inputs.end()))
            return QualityCheck::inputBindingsMismatch;
        for (const ResearchedSetup::Binding& binding : bindings) {
            if (binding.output.empty() || binding.fromStep < -1 || binding.fromStep >= static_cast<std::int64_t>(index))
                return QualityCheck::inputBindingOrder;
            if (binding.fromStep == -1)
                continue;
            const Step& source = m_guide.steps[static_cast<std::size_t>(binding.fromStep)];
            if (std::find(source.outputs.begin(), source.outputs.end(), binding.output) == source.outputs.end())
                return QualityCheck::inputOutputMissing;
            if (m_guide.preserveSetupOrder && structuredIntoScalar(step, source, binding))
                return QualityCheck::inputOutputTypeMismatch;
        }
        return {};
    }

    // An object or a list wired into a field that takes neither. Anything
    // the catalogue cannot tell, or a source whose output depends on the
    // account, passes.
    bool structuredIntoScalar(const Step& step, const Step& source, const ResearchedSetup::Binding& binding) const
    {
        const ModuleCatalog::Module* receiving = catalogueModule(step.app, step.action);
        const ModuleCatalog::Module* producing = catalogueModule(source.app, source.action);
        if (!receiving || !producing || producing->outputIsDynamic)
            return false;
        const std::optional<ModuleCatalog::Field> input
            = ModuleCatalog::field(binding.input, receiving->configurationFields());
        const std::optional<ModuleCatalog::Field> output
            = ModuleCatalog::field(binding.output, producing->outputFields());
        return input && output && isOneOf(output->type, qualityStructuredTypes)
            && !isOneOf(input->type, qualityStructuredTypes);
    }

    Code wholeModuleFailure() const
    {
        if (!m_guide.preserveSetupOrder || m_nodes.empty())
            return {};
        for (const Node& each : m_nodes) {
            const ModuleCatalog::Module* module = catalogueModule(each.app, each.action);
            if (!module)
                continue;
            std::vector<Step> pages;
            for (const Step& step : m_guide.steps)
                if (step.moduleInstance == each.id)
                    pages.push_back(step);
            ModuleCatalog::validateConfiguration(*module, pages);
        }
        if (!m_guide.runPlan)
            return {};
        const Node& first = m_nodes.front();
        const auto& urls = m_guide.runPlan->sourceURLs;
        if (std::none_of(urls.begin(), urls.end(), [&](const std::string& url) {
                return sourceSupports(first.app, url, std::nullopt) || sourceSupportsPlatform(m_guide.platform, url);
            }))
            return QualityCheck::unrelatedRunPlanSource;
        return {};
    }

    const ResearchedSetup& m_guide;
    const std::set<std::string>& m_sources;
    const std::vector<Node> m_nodes;
};

} // namespace

AnalysisError rejected(std::string_view code) { return AnalysisError(GuideCheck::message(code)); }

void validate(const ResearchedSetup& guide, const std::set<std::string>& sources)
{
    if (const Code code = QualityChecker(guide, sources).firstFailure())
        throw rejected(*code);
}

} // namespace skeinwell::SetupResearch
