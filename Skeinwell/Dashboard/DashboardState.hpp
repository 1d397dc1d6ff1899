#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "Skeinwell/Dashboard/UtilityPanel.hpp"
#include "Skeinwell/Panels/AnalysisReviewPresenter.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

class AppModel;
class WorkflowListPresenter;

// The main window's view state, one per window and never saved: the open
// floating panel, the review sheet's input, the account popover, the chosen
// workflow, where each panel was left, and the delete-history confirmation;
// with the rules that tie them to the model's selected tab.
class DashboardState final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes one for each window")
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    // The open panel's raw value, "" while none is open.
    Q_PROPERTY(QString utility READ utilityText NOTIFY utilityChanged)
    Q_PROPERTY(bool hasPendingAnalysis READ hasPendingAnalysis NOTIFY pendingAnalysisChanged)
    Q_PROPERTY(bool showClear READ showClear WRITE setShowClear NOTIFY showClearChanged)
    // "Delete local history" was confirmed while this panel was open: the
    // History section then says how it went.
    Q_PROPERTY(bool historyDeletionAsked READ historyDeletionAsked NOTIFY showClearChanged)
    Q_PROPERTY(bool showAccount READ showAccount WRITE setShowAccount NOTIFY showAccountChanged)
    // "" while no workflow is chosen.
    Q_PROPERTY(QString selectedWorkflowID READ selectedWorkflowIDText WRITE setSelectedWorkflowIDText NOTIFY
            selectedWorkflowIDChanged)
    Q_PROPERTY(QSizeF utilityDrag READ utilityDrag WRITE setUtilityDrag NOTIFY utilityDragChanged)
    // Raised whenever a panel's stored offset changes, for bindings on the
    // card's position.
    Q_PROPERTY(int utilityPositionsRevision READ utilityPositionsRevision NOTIFY utilityPositionsChanged)
    // The workflow list of this window.
    Q_PROPERTY(skeinwell::WorkflowListPresenter* workflows READ workflows CONSTANT)
    Q_MOC_INCLUDE("Skeinwell/Dashboard/WorkflowListPresenter.hpp")

public:
    DashboardState(AppModel& model, DashboardModelAccess access, QObject* parent = nullptr);

    AppModel& model() const { return m_model; }
    WorkflowListPresenter* workflows() const { return m_workflows; }
    const DashboardModelAccess& access() const { return m_access; }

    std::optional<UtilityPanel> utility() const { return m_utility; }
    void setUtility(std::optional<UtilityPanel> panel);
    const std::optional<AnalysisInput>& pendingAnalysis() const { return m_pendingAnalysis; }
    bool hasPendingAnalysis() const { return m_pendingAnalysis.has_value(); }
    // Shows the review sheet with `input`; none closes it.
    void setPendingAnalysis(std::optional<AnalysisInput> input);
    bool showClear() const { return m_showClear; }
    bool historyDeletionAsked() const { return m_historyDeletionAsked; }
    void setShowClear(bool show);
    bool showAccount() const { return m_showAccount; }
    void setShowAccount(bool show);
    const std::optional<std::string>& selectedWorkflowID() const { return m_selectedWorkflowID; }
    void setSelectedWorkflowID(std::optional<std::string> id);
    QSizeF utilityDrag() const { return m_utilityDrag; }
    void setUtilityDrag(QSizeF drag);
    // Per panel, the offset from the window's centre where it was last left.
    const std::map<UtilityPanel, QSizeF>& utilityPositions() const { return m_utilityPositions; }
    void setUtilityPosition(UtilityPanel panel, QSizeF offset);

    // The window is on screen: from now on a change of the model's selected
    // tab that names a panel opens it. The value the tab holds now does not.
    Q_INVOKABLE void appear();
    // The sidebar's "open panel": closes the account popover, opens the
    // panel and selects its tab.
    void openPanel(UtilityPanel panel);
    // Closes the open panel and selects "Overview".
    Q_INVOKABLE void closePanel();
    // The review sheet's two ways out. Sending clears the sheet first, so a
    // second send cannot come from it, then starts a manual review. The
    // sheet's `draft` is kept until a review of the sent observations is
    // accepted: a send that fails loses nothing typed or checked.
    Q_INVOKABLE void cancelReview();
    void sendReview(AnalysisPlan plan, std::vector<AnalysisImage> images, AnalysisReviewPresenter::Draft draft = {});
    // What the next review sheet starts from; none: the defaults.
    const std::optional<AnalysisReviewPresenter::Draft>& reviewDraft() const { return m_reviewDraft; }
    // "Delete local history": starts the deletion and closes the dialog.
    Q_INVOKABLE void deleteHistory();

    // QML's side.
    Q_INVOKABLE void openPanel(const QString& raw);
    // Opens Settings at `place`, which the panel takes once when it opens:
    // "automaticReview" (why automatic review waits, with "Resume automatic
    // review") or "apiKey" (the key field).
    Q_INVOKABLE void openSettingsAt(const QString& place);
    // The place the panel that is opening should show first ("" for its
    // top), given once: a later opening starts at the top again.
    Q_INVOKABLE QString takePanelPlace();
    Q_INVOKABLE QSizeF utilityPosition(const QString& raw) const;
    Q_INVOKABLE void setUtilityPosition(const QString& raw, QSizeF offset);
    // The floating card in the overlay's `area`: its size, and where the
    // card of `raw` is shown with the drag in progress.
    Q_INVOKABLE QSizeF utilityCardSize(QSizeF area) const;
    Q_INVOKABLE QPointF utilityShownOffset(const QString& raw, QSizeF area) const;
    // A drag of the card of `raw` ended with `translation`: stores where the
    // card was shown (that panel's entry only) and drops the drag.
    Q_INVOKABLE void endUtilityDrag(const QString& raw, QSizeF area, QSizeF translation);

Q_SIGNALS:
    void utilityChanged();
    void pendingAnalysisChanged();
    void showClearChanged();
    void showAccountChanged();
    void selectedWorkflowIDChanged();
    void utilityDragChanged();
    void utilityPositionsChanged();

private:
    QObject* modelObject() const;
    QString utilityText() const;
    QString selectedWorkflowIDText() const;
    void setSelectedWorkflowIDText(const QString& id);
    void followSelectedTab();
    void dropAcceptedDraft();
    int utilityPositionsRevision() const { return m_utilityPositionsRevision; }

    AppModel& m_model;
    DashboardModelAccess m_access;
    bool m_appeared = false;
    std::optional<UtilityPanel> m_utility;
    QString m_panelPlace;
    std::optional<AnalysisInput> m_pendingAnalysis;
    std::optional<AnalysisReviewPresenter::Draft> m_reviewDraft;
    // The observations the draft was sent with, sorted, and the time of the
    // last accepted review then.
    std::vector<std::string> m_draftSentIDs;
    std::optional<Date> m_draftLastAnalyzed;
    bool m_showClear = false;
    bool m_historyDeletionAsked = false;
    bool m_showAccount = false;
    std::optional<std::string> m_selectedWorkflowID;
    std::map<UtilityPanel, QSizeF> m_utilityPositions;
    QSizeF m_utilityDrag{0, 0}; // QSizeF() would be -1 × -1
    int m_utilityPositionsRevision = 0;
    WorkflowListPresenter* m_workflows = nullptr; // a child
};

} // namespace skeinwell
