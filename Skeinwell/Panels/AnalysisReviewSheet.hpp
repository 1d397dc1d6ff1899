#pragma once

#include <memory>

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"
#include "Skeinwell/Panels/AnalysisReviewPresenter.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"

namespace skeinwell {

// The review sheet's state for QML, made with the sheet and lost with it:
// the pending observations and the model's screenshots when it is created,
// then the range, the clarification and the checked boxes. Times cross to
// QML as milliseconds since 1970, as its Date takes them.
class AnalysisReviewSheet : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(DashboardState* dashboard MEMBER m_dashboard REQUIRED)
    Q_PROPERTY(SidebarPresenter* sidebar MEMBER m_sidebar REQUIRED)
    Q_PROPERTY(double start READ startMilliseconds WRITE setStartMilliseconds NOTIFY changed)
    Q_PROPERTY(double end READ endMilliseconds WRITE setEndMilliseconds NOTIFY changed)
    Q_PROPERTY(QString clarification READ clarification WRITE setClarification NOTIFY clarificationChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    // The plan's text changes only with the range: typing a clarification
    // never sends the whole text to the view again.
    Q_PROPERTY(QString planText READ planText NOTIFY planChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    // Why "Send & analyse" cannot send while the AI is not ready (no key,
    // not signed in); empty when it is. The sheet stays open meanwhile, so
    // nothing typed is lost.
    Q_PROPERTY(QString aiBlocker READ aiBlocker NOTIFY changed)
    // One map per offered screenshot: "id", "linked" (the "Linked: …" text
    // or ""), "included" and "enabled" (its box), and the preview's
    // "previewTitle" and "previewNote".
    Q_PROPERTY(QVariantList offered READ offered NOTIFY changed)

public:
    explicit AnalysisReviewSheet(QObject* parent = nullptr);
    ~AnalysisReviewSheet() override;

    void classBegin() override {}
    void componentComplete() override;

    const AnalysisReviewPresenter* presenter() const { return m_presenter.get(); }

    Q_INVOKABLE void setIncluded(const QString& imageID, bool included);
    // "Send & analyse": the plan and screenshots as shown now.
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void clarificationChanged();
    void planChanged();

private:
    double startMilliseconds() const;
    double endMilliseconds() const;
    void setStartMilliseconds(double milliseconds);
    void setEndMilliseconds(double milliseconds);
    QString clarification() const;
    void setClarification(const QString& text);
    QString countLine() const;
    QString planText() const;
    bool canSend() const;
    QString aiBlocker() const;
    QVariantList offered() const;
    QString linkedText(const AnalysisImage& image, const ActivityPanelPresenter::Times& times) const;

    DashboardState* m_dashboard = nullptr;
    SidebarPresenter* m_sidebar = nullptr;
    std::unique_ptr<AnalysisReviewPresenter> m_presenter;
};

} // namespace skeinwell
