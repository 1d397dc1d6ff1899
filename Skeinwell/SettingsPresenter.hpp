#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/DashboardState.hpp"

namespace skeinwell {

class AppModel;

// The Settings panel's "AI & sharing" section for QML: the rows computed by
// AISharingPresenter from the model, and the review button's action.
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

public:
    explicit SettingsPresenter(QObject* parent = nullptr);

    DashboardState* dashboard() const { return m_dashboard; }
    void setDashboard(DashboardState* dashboard);

    // "Review observations": closes the panel, selects "Overview", then
    // opens the review sheet over the saved observations. "Cancel review"
    // while a review runs.
    Q_INVOKABLE void review();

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

    QPointer<DashboardState> m_dashboard;
};

} // namespace skeinwell
