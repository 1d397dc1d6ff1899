#pragma once

#include <span>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"
#include "Skeinwell/Components/KeyedListModel.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

// The Activity panel's observation cards: the newest 250 observations of the
// history, oldest first, keyed by the observation's id. A capture inserts
// one row at the end, a merged repeat changes its row, pruning removes rows
// at the front; cards of kept rows stay as they are.
class ActivityListModel final : public KeyedListModel {
    Q_OBJECT

public:
    enum Role {
        activityIDRole = Qt::UserRole + 1,
        appRole,
        titleRole,
        textRole,
        timeRole,
        samplesTitleRole,
        // One map per linked screenshot, attached ones first: "id",
        // "caption" ("Captured 9:05 AM" or ""), "previewTitle", "previewNote".
        screenshotsRole,
        // The same window as the observation before it, and the first text
        // line that is new since then ("" when none is).
        continuesRunRole,
        changedLineRole,
    };

    // One screenshot as a card shows it.
    struct Shot {
        std::string id;
        std::string caption;
        bool automatic = false;

        bool operator==(const Shot&) const = default;
    };
    struct Row {
        SharedActivity activity;
        std::vector<Shot> shots;
        bool continuesRun = false;
        std::string changedLine;
    };

    // Times are shown in `localeID` and `timeZoneID`.
    ActivityListModel(const std::string& localeID, const std::string& timeZoneID, QObject* parent = nullptr);

    // Shows `history` (oldest first) with the screenshots linked to its
    // listed observations: `attached`, then `automatic`, each in its order.
    void show(const std::vector<SharedActivity>& history, std::span<const AnalysisImage> attached,
        std::span<const AnalysisImage> automatic);

    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    ActivityPanelPresenter::Times m_times;
    std::vector<Row> m_rows;
};

// The ideas still being checked, keyed by the task record's id, so the
// details of a record that stays listed keep the answer typed into them.
class DeferredIdeaListModel final : public KeyedListModel {
    Q_OBJECT

public:
    enum Role { recordIDRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    void show(std::vector<std::string> recordIDs);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<std::string> m_ids;
};

} // namespace skeinwell
