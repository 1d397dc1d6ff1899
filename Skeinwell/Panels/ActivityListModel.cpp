#include "Skeinwell/Panels/ActivityListModel.hpp"

#include <unordered_map>

#include <QVariantList>
#include <QVariantMap>

namespace skeinwell {

namespace {

QString activityListText(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ActivityListModel::ActivityListModel(const std::string& localeID, const std::string& timeZoneID, QObject* parent)
    : KeyedListModel(parent), m_times(localeID, timeZoneID)
{
}

void ActivityListModel::show(const std::vector<SharedActivity>& history, std::span<const AnalysisImage> attached,
    std::span<const AnalysisImage> automatic)
{
    const std::size_t first = ActivityPanelPresenter::firstListed(history.size());
    std::unordered_map<std::string, std::vector<Shot>> linked;
    for (const auto& images : {attached, automatic})
        for (const AnalysisImage& image : images)
            linked[image.observationID].push_back(
                Shot{image.id, ActivityPanelPresenter::capturedLine(image, m_times), image.isAutomatic()});

    std::vector<Row> fresh;
    fresh.reserve(history.size() - first);
    for (std::size_t i = first; i < history.size(); ++i) {
        Row row{history[i], {}, false, {}};
        if (i > 0 && ActivityPanelPresenter::continuesRun(*history[i - 1], *history[i])) {
            row.continuesRun = true;
            row.changedLine = ActivityPanelPresenter::changedLine(*history[i - 1], *history[i]);
        }
        if (const auto found = linked.find(history[i].id()); found != linked.end())
            row.shots = found->second;
        fresh.push_back(std::move(row));
    }
    replaceRows(
        m_rows, std::move(fresh), [](const Row& row) -> const std::string& { return row.activity.id(); },
        [](const Row& a, const Row& b) {
            return a.activity == b.activity && a.shots == b.shots && a.continuesRun == b.continuesRun
                && a.changedLine == b.changedLine;
        });
}

int ActivityListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    const Activity& activity = *row.activity;
    switch (role) {
    case activityIDRole: return activityListText(activity.id);
    case appRole: return activityListText(activity.app);
    case titleRole: return activityListText(activity.title);
    case textRole: return activityListText(activity.text);
    case timeRole: return activityListText(m_times.cardTime(activity.timestamp));
    case samplesTitleRole: return activityListText(ActivityPanelPresenter::samplesTitle(activity.samples));
    case continuesRunRole: return row.continuesRun;
    case changedLineRole: return activityListText(row.changedLine);
    case screenshotsRole: {
        QVariantList shots;
        for (const Shot& shot : row.shots) {
            shots.push_back(QVariantMap{
                {QStringLiteral("id"), activityListText(shot.id)},
                {QStringLiteral("caption"), activityListText(shot.caption)},
                {QStringLiteral("previewTitle"),
                    activityListText(ActivityPanelPresenter::previewTitle(shot.automatic))},
                {QStringLiteral("previewNote"), activityListText(ActivityPanelPresenter::previewNote(shot.automatic))},
            });
        }
        return shots;
    }
    default: return {};
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const
{
    return {
        {activityIDRole, "activityID"},
        {appRole, "app"},
        {titleRole, "title"},
        {textRole, "text"},
        {timeRole, "time"},
        {samplesTitleRole, "samplesTitle"},
        {screenshotsRole, "screenshots"},
        {continuesRunRole, "continuesRun"},
        {changedLineRole, "changedLine"},
    };
}

void DeferredIdeaListModel::show(std::vector<std::string> recordIDs)
{
    replaceRows(
        m_ids, std::move(recordIDs), [](const std::string& id) -> const std::string& { return id; },
        [](const std::string&, const std::string&) { return true; });
}

int DeferredIdeaListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QVariant DeferredIdeaListModel::data(const QModelIndex& index, int role) const
{
    if (role != recordIDRole || !index.isValid() || index.row() < 0
        || static_cast<std::size_t>(index.row()) >= m_ids.size())
        return {};
    return activityListText(m_ids[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> DeferredIdeaListModel::roleNames() const { return {{recordIDRole, "recordID"}}; }

} // namespace skeinwell
