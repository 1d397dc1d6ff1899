#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardState.hpp"

namespace skeinwell {

class AppModel;

// The Settings panel for QML: the status words of screen and app access, the
// "AI & sharing" rows computed by AISharingPresenter from the model with the
// hold and recovery of automatic review, and the panel's actions.
class SettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DashboardState* dashboard READ dashboard WRITE setDashboard NOTIFY changed)
    Q_PROPERTY(QString reviewLabel READ reviewLabel NOTIFY changed)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY changed)
    Q_PROPERTY(bool canSaveKey READ canSaveKey NOTIFY changed)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder NOTIFY changed)
    Q_PROPERTY(QString keyStatus READ keyStatus NOTIFY changed)
    Q_PROPERTY(QString automaticReviewNote READ automaticReviewNote NOTIFY changed)
    Q_PROPERTY(QStringList detailLines READ detailLines NOTIFY changed)
    Q_PROPERTY(QString screenAccessStatus READ screenAccessStatusText NOTIFY changed)
    Q_PROPERTY(QString appControlsStatus READ appControlsStatusText NOTIFY changed)
    Q_PROPERTY(QString appControlsAction READ appControlsActionText NOTIFY changed)
    // The hold on automatic review: empty texts while there is none.
    Q_PROPERTY(bool hasHold READ hasHold NOTIFY changed)
    Q_PROPERTY(QString holdTitle READ holdTitle NOTIFY changed)
    Q_PROPERTY(QString holdMessage READ holdMessage NOTIFY changed)
    // The recovery block shows while a failure of automatic review is kept.
    Q_PROPERTY(bool showsRecovery READ showsRecovery NOTIFY changed)
    Q_PROPERTY(bool canResume READ canResume NOTIFY changed)
    // Beside the hold or the recovery block: "Last attempt: " and why it
    // failed, naming the server when it could not be reached; "" when the
    // reason is not known (after a restart) or neither block shows.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY changed)
    // Under the History buttons once a deletion was confirmed: while it
    // runs, and when it is done; "" otherwise.
    Q_PROPERTY(QString historyNote READ historyNote NOTIFY changed)
    Q_PROPERTY(QString keyringWait READ keyringWait NOTIFY changed)
    // Where the running program lives, for "Running: ".
    Q_PROPERTY(QString runningPath READ runningPath CONSTANT)

public:
    // "Checking" while a check runs, else "Available" or "Needs checking".
    static std::string screenAccessStatus(bool isChecking, bool granted);
    // App controls are optional: "Available" or "Optional".
    static std::string appControlsStatus(bool granted);
    // "Check" once access is granted, else "Enable".
    static std::string appControlsAction(bool granted);

    explicit SettingsPresenter(QObject* parent = nullptr);

    DashboardState* dashboard() const { return m_dashboard; }
    void setDashboard(DashboardState* dashboard);

    // "Review observations": closes the panel, selects "Overview", then
    // opens the review sheet over the saved observations. "Cancel review"
    // while a review runs.
    Q_INVOKABLE void review();
    // The app controls row's button: checks access again, or enables it.
    Q_INVOKABLE void appControls();
    Q_INVOKABLE void resumeAutomaticReview();
    // "Restart Tavrin": the delegate's restart routine, when it installed
    // one; nothing otherwise.
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void changed();

private:
    AppModel* model() const;
    QString reviewLabel() const;
    bool reviewEnabled() const;
    bool canSaveKey() const;
    QString keyPlaceholder() const;
    QString keyStatus() const;
    QString automaticReviewNote() const;
    QStringList detailLines() const;
    QString screenAccessStatusText() const;
    QString appControlsStatusText() const;
    QString appControlsActionText() const;
    std::optional<BackgroundReviewHold> hold() const;
    bool hasHold() const { return hold().has_value(); }
    QString holdTitle() const;
    QString holdMessage() const;
    bool showsRecovery() const;
    bool canResume() const;
    QString failureReason() const;
    QString historyNote() const;
    // What automatic work waits for while the keyring cannot be read; empty
    // otherwise. "Resume automatic review" then asks to unlock it.
    QString keyringWait() const;
    QString runningPath() const;

    QPointer<DashboardState> m_dashboard;
};

} // namespace skeinwell
