#pragma once

#include <memory>

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Panels/ActivityListModel.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"

namespace skeinwell {

// What the Activity panel shows of the model, made with the panel: the
// header, the observation cards and the ideas still being checked, updated
// in place as the model's history, screenshots and saved state change; and
// the card buttons' operations.
class ActivityPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(DashboardState* dashboard MEMBER m_dashboard REQUIRED)
    Q_PROPERTY(SidebarPresenter* sidebar MEMBER m_sidebar REQUIRED)
    Q_PROPERTY(QObject* observations READ observations NOTIFY changed)
    Q_PROPERTY(QObject* ideas READ ideas NOTIFY changed)
    Q_PROPERTY(QString savedLine READ savedLine NOTIFY changed)
    Q_PROPERTY(QString newestLine READ newestLine NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
    Q_PROPERTY(bool showsLatestNote READ showsLatestNote NOTIFY changed)
    Q_PROPERTY(bool hasIdeas READ hasIdeas NOTIFY changed)
    // "Attach screenshot": no review running and fewer than four attached
    // screenshots in the whole history.
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)

public:
    explicit ActivityPanelModel(QObject* parent = nullptr);
    ~ActivityPanelModel() override;

    void classBegin() override {}
    void componentComplete() override;

    ActivityListModel* observationList() const { return m_observations.get(); }
    DeferredIdeaListModel* ideaList() const { return m_ideas.get(); }

    // The card buttons: each starts the model's operation and returns; the
    // model reports the outcome in its status and error.
    Q_INVOKABLE void deleteActivity(const QString& id);
    Q_INVOKABLE void removeScreenshot(const QString& id);
    Q_INVOKABLE void attachScreenshot(const QString& id);

Q_SIGNALS:
    void changed();

private:
    void refresh();
    QObject* observations() const { return m_observations.get(); }
    QObject* ideas() const { return m_ideas.get(); }
    QString savedLine() const;
    QString newestLine() const;
    bool isEmpty() const { return m_count == 0; }
    QString emptyLine() const;
    bool showsLatestNote() const;
    bool hasIdeas() const;
    bool canAttach() const;

    DashboardState* m_dashboard = nullptr;
    SidebarPresenter* m_sidebar = nullptr;
    std::unique_ptr<ActivityListModel> m_observations;
    std::unique_ptr<DeferredIdeaListModel> m_ideas;
    std::size_t m_count = 0;
};

} // namespace skeinwell
