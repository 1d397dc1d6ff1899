#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Workflows/DeferredWorkflowPresenter.hpp"

namespace skeinwell {

// One idea still being checked, for its view: the task of task memory with
// `recordID`, drawn again whenever the model's state changes, with the
// actions of its form. The view keeps the typed answer itself.
class DeferredWorkflowView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(skeinwell::DashboardState* dashboard READ dashboard WRITE setDashboard NOTIFY recordChanged)
    Q_PROPERTY(QString recordID READ recordID WRITE setRecordID NOTIFY recordChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    // "question", "shortcut" or "retry".
    Q_PROPERTY(QString form READ form NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY changed)
    // Each {heading, lines}.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    Q_PROPERTY(bool hasEarlierGuide READ hasEarlierGuide NOTIFY changed)
    Q_PROPERTY(QVariantList earlierGuideSteps READ earlierGuideSteps NOTIFY changed)
    // A guide preparation is awaited or a review runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit DeferredWorkflowView(QObject* parent = nullptr);

    DashboardState* dashboard() const { return m_dashboard; }
    void setDashboard(DashboardState* dashboard);
    QString recordID() const { return m_recordID; }
    void setRecordID(const QString& id);

    bool exists() const { return m_record.has_value(); }
    QString title() const;
    QString statusLine() const;
    QString form() const;
    QString question() const;
    QString reasonText() const;
    QVariantList steps() const;
    bool hasEarlierGuide() const;
    QVariantList earlierGuideSteps() const;
    bool busy() const;

    Q_INVOKABLE bool canCheckGuide(const QString& answer) const;
    // "Check guide": the question shown and the answer as typed.
    Q_INVOKABLE void checkGuide(const QString& answer);
    // "Check guide again": no question, no answer.
    Q_INVOKABLE void checkGuideAgain();

Q_SIGNALS:
    void recordChanged();
    void changed();

private:
    void refresh();

    QPointer<DashboardState> m_dashboard;
    QString m_recordID;
    std::optional<TaskMemory::Record> m_record;
    std::optional<DeferredWorkflowPresenter> m_details;
    // To the model's state, review and guide preparation.
    std::vector<QMetaObject::Connection> m_modelConnections;
};

} // namespace skeinwell
