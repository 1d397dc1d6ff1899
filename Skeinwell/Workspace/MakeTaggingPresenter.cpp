#include "Skeinwell/Workspace/MakeTaggingPresenter.hpp"

#include "Skeinwell/Workspace/GuideVariants.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

MakeTaggingPresenter::MakeTaggingPresenter(QObject* parent) : QObject(parent) {}

void MakeTaggingPresenter::setSelected(std::optional<std::int64_t> selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT changed();
    if (m_appeared && m_selected && step(*m_selected))
        Q_EMIT scrollRequested(static_cast<int>(*m_selected));
}

const MakeGuideStep* MakeTaggingPresenter::step(std::int64_t id)
{
    for (const MakeGuideStep& candidate : MakeTaggingGuide::steps())
        if (candidate.id == id)
            return &candidate;
    return nullptr;
}

MakeTaggingPresenter::Below MakeTaggingPresenter::below() const
{
    if (!m_selected)
        return Below::start;
    if (*m_selected == testPage())
        return Below::test;
    return step(*m_selected) ? Below::step : Below::nothing;
}

std::vector<MakeTaggingPresenter::Tile> MakeTaggingPresenter::tiles() const
{
    std::vector<Tile> tiles;
    for (const MakeGuideStep& entry : MakeTaggingGuide::steps())
        tiles.push_back({entry.id, entry.app, entry.module,
            "Step " + Text::decimal(entry.id) + ". " + entry.app + ": " + entry.module, m_selected == entry.id});
    return tiles;
}

const MakeGuideStep* MakeTaggingPresenter::openStep() const { return m_selected ? step(*m_selected) : nullptr; }

std::string MakeTaggingPresenter::finishTitle() const
{
    const MakeGuideStep* open = openStep();
    if (!open)
        return {};
    return open->id + 1 == testPage() ? "Test the workflow \u2192" : "Next setup step \u2192";
}

std::int64_t MakeTaggingPresenter::finishTarget() const
{
    const MakeGuideStep* open = openStep();
    return open ? open->id + 1 : 0;
}

std::vector<ScenarioSetting> MakeTaggingPresenter::helpRows() const
{
    const MakeGuideStep* open = openStep();
    return open ? MakeTaggingGuide::help(open->id) : std::vector<ScenarioSetting>{};
}

std::optional<GuideLink> MakeTaggingPresenter::helpLink() const
{
    const MakeGuideStep* open = openStep();
    return open ? GuideLink::of(open->reference) : std::nullopt;
}

std::string MakeTaggingPresenter::testText()
{
    const std::vector<ScenarioSetting>& tests = MakeTaggingGuide::tests();
    return tests.empty() ? std::string() : tests.front().value;
}

std::vector<std::string> MakeTaggingPresenter::extraChecks()
{
    std::vector<std::string> lines;
    for (const ScenarioSetting& check : MakeTaggingGuide::extraChecks())
        lines.push_back(check.label + ": " + check.value);
    return lines;
}

QVariant MakeTaggingPresenter::selectedValue() const
{
    return m_selected ? QVariant(static_cast<qlonglong>(*m_selected)) : QVariant();
}

void MakeTaggingPresenter::setSelectedValue(const QVariant& value)
{
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    setSelected(value.isValid() && !value.isNull() && isNumber ? std::optional<std::int64_t>(number) : std::nullopt);
}

QVariantList MakeTaggingPresenter::tilesList() const
{
    QVariantList list;
    for (const Tile& tile : tiles())
        list.append(QVariantMap{{"stepID", static_cast<qlonglong>(tile.stepID)},
            {"app", QString::fromStdString(tile.app)}, {"module", QString::fromStdString(tile.module)},
            {"accessibleName", QString::fromStdString(tile.accessibleName)}, {"ringed", tile.ringed}});
    return list;
}

QString MakeTaggingPresenter::belowText() const
{
    switch (below()) {
    case Below::start: return "start";
    case Below::step: return "step";
    case Below::test: return "test";
    case Below::nothing: break;
    }
    return "nothing";
}

int MakeTaggingPresenter::openStepValue() const
{
    const MakeGuideStep* open = openStep();
    return open ? static_cast<int>(open->id) : 0;
}

QVariantList MakeTaggingPresenter::pagerRowsList() const
{
    const MakeGuideStep* open = openStep();
    return open ? guideSettings(open->settings) : QVariantList();
}

QString MakeTaggingPresenter::finishTitleText() const { return QString::fromStdString(finishTitle()); }

QVariantList MakeTaggingPresenter::helpRowsList() const { return guideSettings(helpRows()); }

QVariant MakeTaggingPresenter::helpLinkValue() const
{
    const std::optional<GuideLink> link = helpLink();
    return link ? QVariant(link->toVariant()) : QVariant();
}

QString MakeTaggingPresenter::testTextValue() const { return QString::fromStdString(testText()); }

QStringList MakeTaggingPresenter::extraChecksList() const { return guideTexts(extraChecks()); }

} // namespace skeinwell
