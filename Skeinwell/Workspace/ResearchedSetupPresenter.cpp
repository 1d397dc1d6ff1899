#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Skeinwell/Workspace/GuideVariants.hpp"
#include "Skeinwell/Workspace/SkeletonDate.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/Guides/GuidePageLines.hpp"
#include "SkeinwellCore/GuideResearch/SetupBrief.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view checkMarker = " Check: ";

std::string researchedJoinedLines(const std::vector<std::string>& lines) { return Text::joined(lines, "\n"); }

std::string researchedReplacingLineFeeds(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::optional<std::int64_t> firstSection(const std::vector<ResearchedSetup::SetupSection>& sections,
    std::string_view kind, std::string_view owner, std::string_view destination = {})
{
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const ResearchedSetup::SetupSection& section = sections[index];
        if (section.kind == kind && (destination.empty() ? section.owner == owner : section.destination == destination))
            return static_cast<std::int64_t>(index);
    }
    return std::nullopt;
}

const ResearchedSetup::SetupSection* sectionAt(
    const std::vector<ResearchedSetup::SetupSection>& sections, std::optional<std::int64_t> selected)
{
    if (!selected || *selected < 0 || static_cast<std::size_t>(*selected) >= sections.size())
        return nullptr;
    return &sections[static_cast<std::size_t>(*selected)];
}

} // namespace

ResearchedSetupPresenter::ResearchedSetupPresenter(QObject* parent) : QObject(parent) {}

ResearchedSetupPresenter::~ResearchedSetupPresenter()
{
    if (m_task)
        m_task->request_stop();
}

std::optional<ResearchedSetup> ResearchedSetupPresenter::chooseGuide(const std::optional<ResearchedSetup>& loaded,
    const Opportunity& item, const std::optional<Opportunity>& candidate, bool preferSavedGuide,
    const CurrentTest& isCurrentFor)
{
    if (!preferSavedGuide) {
        const Opportunity& owner = candidate ? *candidate : item;
        for (const std::optional<ResearchedSetup>* guide :
            {&loaded, candidate ? &candidate->researchedSetup : nullptr}) {
            if (guide && *guide && !(*guide)->ready() && !(*guide)->question.empty() && isCurrentFor(**guide, owner))
                return **guide;
        }
    }
    for (const std::optional<ResearchedSetup>* guide : {&item.researchedSetup, &loaded})
        if (*guide && ((*guide)->ready() || isCurrentFor(**guide, item)))
            return **guide;
    return std::nullopt;
}

ResearchedSetupPresenter::Area ResearchedSetupPresenter::area(const std::optional<ResearchedSetup>& guide)
{
    if (!guide)
        return Area::none;
    if (guide->ready())
        return Area::ready;
    return guide->question.empty() ? Area::blocked : Area::question;
}

std::string ResearchedSetupPresenter::title(const ResearchedSetup& guide)
{
    return guide.platform == "Make" ? "Build this in Make" : "Build with " + guide.platform;
}

std::string ResearchedSetupPresenter::introduction(const ResearchedSetup& guide)
{
    if (guide.recommendation) {
        std::vector<std::string> parts;
        for (const std::string* part : {&guide.recommendation->benefit, &guide.recommendation->outputNote})
            if (!Text::trimmed(*part).empty())
                parts.push_back(*part);
        return researchedReplacingLineFeeds(Text::joined(parts, " "));
    }
    return guide.runPlan ? guide.runPlan->summary : std::string();
}

ResearchedSetupPresenter::Page ResearchedSetupPresenter::page(const ResearchedSetup& guide,
    const std::vector<ResearchedSetup::SetupSection>& sections, std::optional<std::int64_t> selected)
{
    Page page;
    if (!selected || *selected < 0)
        return page;
    const auto count = static_cast<std::int64_t>(sections.size());
    if (*selected < count) {
        page.kind = PageKind::section;
        for (const ResearchedSetup::Step& step : sections[static_cast<std::size_t>(*selected)].steps) {
            std::vector<std::string> lines = guidePageLines(guide, step);
            page.rows.push_back({step.heading, researchedJoinedLines(lines)});
            page.instructionLines.push_back(std::move(lines));
        }
        page.finishTitle = *selected == count - 1 ? "Try it \u2192" : "Next \u2192";
        page.finishTarget = *selected + 1;
    } else if (*selected == count) {
        page.kind = PageKind::test;
        page.rows.push_back({"Try one test", researchedJoinedLines(guide.test)});
        page.instructionLines.push_back(guide.test);
        page.finishTitle = guide.runPlan ? "Next \u2192" : "Done";
        if (guide.runPlan)
            page.finishTarget = count + 1;
    } else if (*selected == count + 1 && guide.runPlan) {
        page.kind = PageKind::run;
        page.rows.push_back(
            {guide.runPlan->mode == "manual" ? "Run when you need it" : "Switch it on in " + guide.platform,
                researchedJoinedLines(guide.runPlan->activation)});
        page.instructionLines.push_back(guide.runPlan->activation);
        page.finishTitle = "Done";
    }
    return page;
}

ResearchedSetupPresenter::ModuleDetails ResearchedSetupPresenter::moduleDetails(
    const ResearchedSetup::SetupSection& section)
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::set<std::string> sources;
    for (const ResearchedSetup::Step& step : section.steps) {
        inputs.insert(inputs.end(), step.inputs.begin(), step.inputs.end());
        outputs.insert(outputs.end(), step.outputs.begin(), step.outputs.end());
        sources.insert(step.sourceURLs.begin(), step.sourceURLs.end());
    }
    ModuleDetails details;
    if (!inputs.empty())
        details.uses = "Uses: " + Text::joined(inputs, ", ");
    if (!outputs.empty())
        details.provides = "Provides: " + Text::joined(outputs, ", ");
    for (const std::string& source : sources)
        if (std::optional<GuideLink> link = GuideLink::of(source))
            details.links.push_back(std::move(*link));
    return details;
}

std::vector<ResearchedSetupPresenter::MapNode> ResearchedSetupPresenter::mapNodes(
    const std::vector<ResearchedSetup::SetupNode>& nodes, const std::vector<ResearchedSetup::SetupSection>& sections,
    std::optional<std::int64_t> selected)
{
    const ResearchedSetup::SetupSection* open = sectionAt(sections, selected);
    std::vector<MapNode> map;
    for (const ResearchedSetup::SetupNode& node : nodes) {
        MapNode entry;
        entry.id = node.id;
        entry.app = node.app;
        entry.action = node.action;
        entry.target = firstSection(sections, "module", node.id).value_or(-1);
        entry.ringed = open && open->owner == node.id
            && (open->kind == "module" || open->kind == "external" || open->kind == "retry");
        if (!map.empty()) {
            entry.filter = firstSection(sections, "filter", {}, node.id);
            entry.filterOpen = entry.filter && entry.filter == selected;
        }
        map.push_back(std::move(entry));
    }
    return map;
}

std::optional<std::int64_t> ResearchedSetupPresenter::scrollTarget(const std::vector<ResearchedSetup::SetupNode>& nodes,
    const std::vector<ResearchedSetup::SetupSection>& sections, std::optional<std::int64_t> selected)
{
    const ResearchedSetup::SetupSection* open = sectionAt(sections, selected);
    if (!open)
        return std::nullopt;
    const std::optional<std::int64_t> target
        = open->kind == "retry" ? firstSection(sections, "module", open->owner) : selected;
    if (!target)
        return std::nullopt;
    for (const MapNode& node : mapNodes(nodes, sections, std::nullopt))
        if (node.target == *target || node.filter == target)
            return target;
    return std::nullopt;
}

bool ResearchedSetupPresenter::canRemember(std::string_view answer, bool running)
{
    return !running && !Text::trimmed(answer).empty() && Text::graphemeCount(answer) <= answerLimit;
}

std::pair<std::string, std::optional<std::string>> ResearchedSetupPresenter::splitError(std::string_view message)
{
    const std::size_t at = message.find(checkMarker);
    if (at == std::string_view::npos)
        return {std::string(message), std::nullopt};
    return {std::string(message.substr(0, at)), std::string(message.substr(at + checkMarker.size()))};
}

void ResearchedSetupPresenter::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    recompute();
}

void ResearchedSetupPresenter::setResearch(Research research)
{
    m_research = std::move(research);
    Q_EMIT changed();
}

void ResearchedSetupPresenter::setCancelResearch(std::function<void()> cancel) { m_cancelResearch = std::move(cancel); }

void ResearchedSetupPresenter::setCurrentTest(CurrentTest test)
{
    m_currentTest = std::move(test);
    recompute();
}

WorkspaceActions* ResearchedSetupPresenter::actions() const { return m_actions.data(); }

void ResearchedSetupPresenter::setActions(WorkspaceActions* actions)
{
    m_actions = actions;
    if (!actions) {
        m_research = nullptr;
        m_cancelResearch = nullptr;
    } else {
        QPointer<WorkspaceActions> weak(actions);
        m_research
            = [weak](std::string question, std::string answer, bool forceRefresh, std::stop_token stop, Reply reply) {
                  if (weak)
                      weak->researchSetup(
                          std::move(question), std::move(answer), forceRefresh, std::move(stop), std::move(reply));
              };
        m_cancelResearch = [weak] {
            if (weak)
                weak->cancelResearch();
        };
    }
    Q_EMIT changed();
}

void ResearchedSetupPresenter::setDemo(bool demo)
{
    m_isDemo = demo;
    Q_EMIT changed();
}

void ResearchedSetupPresenter::setAnswer(std::string answer)
{
    m_answer = std::move(answer);
    Q_EMIT changed();
}

ResearchedSetupPresenter::Page ResearchedSetupPresenter::page() const
{
    return m_guide && m_guide->ready() ? page(*m_guide, m_sections, m_selected) : Page{};
}

std::optional<ResearchedSetupPresenter::ModuleDetails> ResearchedSetupPresenter::moduleDetails() const
{
    if (!m_guide || !m_guide->ready())
        return std::nullopt;
    const ResearchedSetup::SetupSection* open = sectionAt(m_sections, m_selected);
    return open ? std::optional(moduleDetails(*open)) : std::nullopt;
}

std::vector<std::string> ResearchedSetupPresenter::aboutLines() const
{
    if (area() != Area::ready)
        return {};
    const ResearchedSetup& guide = *m_guide;
    const bool pageOpen = page().kind != PageKind::none;
    const std::string intro = introduction(guide);
    std::vector<std::string> lines;
    if (pageOpen && !intro.empty())
        lines.push_back(intro);
    lines.emplace_back("Based on documentation. You'll still need to test it in your own accounts.");
    lines.push_back("Prepared " + skeletonDate(guide.researchedAt, "yMMMd", m_inputs.localeID, m_inputs.timeZoneID)
        + " using " + guide.model + ".");
    lines.emplace_back(
        "Module definitions were checked on 7 October 2026. Your account's fields are checked during setup.");
    if (guide.runPlan && (!pageOpen || guide.runPlan->summary != intro))
        lines.push_back(guide.runPlan->summary);
    return lines;
}

void ResearchedSetupPresenter::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (!m_guide && !m_attemptedResearch)
        startResearch({}, {}, false);
}

void ResearchedSetupPresenter::startResearch(std::string question, std::string answer, bool forceRefresh)
{
    if (m_task || !hasResearch())
        return;
    m_attemptedResearch = true;
    m_preferSavedGuide = false;
    m_error.reset();
    const std::uint64_t generation = ++m_taskGeneration;
    std::stop_source source;
    m_task = source;
    recompute();
    QPointer<ResearchedSetupPresenter> self(this);
    // A copy: the call may reply at once, which clears the task.
    const Research research = m_research;
    research(std::move(question), std::move(answer), forceRefresh, source.get_token(),
        [self, generation, stop = source.get_token()](Outcome outcome) {
            if (self && !stop.stop_requested())
                self->finishResearch(generation, std::move(outcome));
        });
}

void ResearchedSetupPresenter::finishResearch(std::uint64_t generation, Outcome outcome)
{
    if (generation != m_taskGeneration || !m_task)
        return;
    m_task.reset();
    if (outcome.guide) {
        m_loaded = std::move(outcome.guide);
        m_selected.reset();
        m_answer.clear();
    } else if (!outcome.failure.empty()) {
        m_error = std::move(outcome.failure);
    }
    recompute();
}

void ResearchedSetupPresenter::remember()
{
    if (!canRemember(m_answer, running()) || !m_guide)
        return;
    startResearch(m_guide->question, m_answer, false);
}

void ResearchedSetupPresenter::dropTask()
{
    if (!m_task)
        return;
    m_task->request_stop();
    m_task.reset();
    ++m_taskGeneration;
}

void ResearchedSetupPresenter::cancel()
{
    if (!m_task)
        return;
    dropTask();
    Q_EMIT changed();
    if (m_cancelResearch)
        m_cancelResearch();
}

void ResearchedSetupPresenter::select(int page)
{
    const std::optional<std::int64_t> next = page < 0 ? std::nullopt : std::optional<std::int64_t>(page);
    if (next == m_selected)
        return;
    m_selected = next;
    Q_EMIT changed();
    if (!m_appeared)
        return;
    if (const std::optional<std::int64_t> target = scrollTarget(m_nodes, m_sections, m_selected))
        Q_EMIT scrollRequested(static_cast<int>(*target));
}

void ResearchedSetupPresenter::finishPage()
{
    const Page open = page();
    if (open.kind == PageKind::none)
        return;
    select(open.finishTarget ? static_cast<int>(*open.finishTarget) : -1);
}

void ResearchedSetupPresenter::openPreviousPage()
{
    if (m_selected && *m_selected > 0)
        select(static_cast<int>(*m_selected - 1));
}

void ResearchedSetupPresenter::showSavedGuide()
{
    m_preferSavedGuide = true;
    recompute();
}

QString ResearchedSetupPresenter::brief() const
{
    const BusinessMemory* business = m_inputs.businessMemory ? &*m_inputs.businessMemory : nullptr;
    return QString::fromStdString(
        SetupResearch::brief(m_inputs.item, m_inputs.memory, true, m_inputs.accountScope, business));
}

void ResearchedSetupPresenter::recompute()
{
    std::vector<FreshnessAnswer> answered;
    const CurrentTest freshness
        = m_currentTest ? m_currentTest : [this, &answered](const ResearchedSetup& guide, const Opportunity& workflow) {
              const BusinessMemory* business = m_inputs.businessMemory ? &*m_inputs.businessMemory : nullptr;
              std::string key
                  = nlohmann::json::array({guide.toJson(), workflow.toJson(), m_inputs.memory, m_inputs.modelName,
                                              m_inputs.accountScope, business ? business->toJson() : nlohmann::json()})
                        .dump();
              for (const FreshnessAnswer& known : m_freshness)
                  if (known.key == key) {
                      answered.push_back(known);
                      return known.current;
                  }
              const bool current
                  = isCurrent(guide, workflow, m_inputs.memory, m_inputs.modelName, m_inputs.accountScope, business);
              answered.push_back({std::move(key), current});
              return current;
          };
    m_guide = chooseGuide(m_loaded, m_inputs.item, m_inputs.setupCandidate, m_preferSavedGuide, freshness);
    m_freshness = std::move(answered);
    if (m_guide && m_guide->ready()) {
        m_sections = setupSections(*m_guide);
        m_nodes = setupNodes(*m_guide);
    } else {
        m_sections.clear();
        m_nodes.clear();
    }
    Q_EMIT changed();
}

QString ResearchedSetupPresenter::areaText() const
{
    switch (area()) {
    case Area::ready: return "ready";
    case Area::question: return "question";
    case Area::blocked: return "blocked";
    case Area::none: break;
    }
    return "none";
}

QString ResearchedSetupPresenter::itemTitleText() const { return QString::fromStdString(m_inputs.item.title); }

QString ResearchedSetupPresenter::titleText() const
{
    return m_guide ? QString::fromStdString(title(*m_guide)) : QString();
}

QString ResearchedSetupPresenter::introductionText() const
{
    return m_guide ? QString::fromStdString(introduction(*m_guide)) : QString();
}

QString ResearchedSetupPresenter::questionText() const
{
    return m_guide ? QString::fromStdString(m_guide->question) : QString();
}

QString ResearchedSetupPresenter::blockerText() const
{
    return m_guide ? QString::fromStdString(m_guide->blocker) : QString();
}

bool ResearchedSetupPresenter::savedGuideReady() const
{
    return m_inputs.item.researchedSetup && m_inputs.item.researchedSetup->ready();
}

QString ResearchedSetupPresenter::answerText() const { return QString::fromStdString(m_answer); }

void ResearchedSetupPresenter::setAnswerText(const QString& answer) { setAnswer(answer.toStdString()); }

QString ResearchedSetupPresenter::errorTextValue() const
{
    return m_error ? QString::fromStdString(splitError(*m_error).first) : QString();
}

QString ResearchedSetupPresenter::errorDetailsValue() const
{
    if (!m_error)
        return {};
    const std::optional<std::string> details = splitError(*m_error).second;
    return details ? QString::fromStdString(*details) : QString();
}

int ResearchedSetupPresenter::selectedValue() const { return m_selected ? static_cast<int>(*m_selected) : -1; }

QString ResearchedSetupPresenter::pageKindText() const
{
    switch (page().kind) {
    case PageKind::section: return "section";
    case PageKind::test: return "test";
    case PageKind::run: return "run";
    case PageKind::none: break;
    }
    return "none";
}

QVariantList ResearchedSetupPresenter::pageRowsList() const { return guideSettings(page().rows); }

QVariantList ResearchedSetupPresenter::pageLinesList() const { return guideLinePages(page().instructionLines); }

QString ResearchedSetupPresenter::finishTitleText() const { return QString::fromStdString(page().finishTitle); }

QVariant ResearchedSetupPresenter::moduleDetailsValue() const
{
    const std::optional<ModuleDetails> details = moduleDetails();
    if (!details)
        return {};
    QVariantList links;
    for (const GuideLink& link : details->links)
        links.append(link.toVariant());
    return QVariantMap{{"uses", QString::fromStdString(details->uses)},
        {"provides", QString::fromStdString(details->provides)}, {"links", links}};
}

QVariantList ResearchedSetupPresenter::mapNodesList() const
{
    QVariantList list;
    for (const MapNode& node : mapNodes())
        list.append(QVariantMap{{"id", QString::fromStdString(node.id)}, {"app", QString::fromStdString(node.app)},
            {"action", QString::fromStdString(node.action)}, {"target", static_cast<qlonglong>(node.target)},
            {"ringed", node.ringed}, {"filter", node.filter ? static_cast<qlonglong>(*node.filter) : -1},
            {"filterOpen", node.filterOpen}});
    return list;
}

QStringList ResearchedSetupPresenter::aboutLinesList() const { return guideTexts(aboutLines()); }

} // namespace skeinwell
