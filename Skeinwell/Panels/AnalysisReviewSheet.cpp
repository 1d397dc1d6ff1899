#include "Skeinwell/Panels/AnalysisReviewSheet.hpp"

#include <QVariantMap>

#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"
#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

AnalysisReviewSheet::AnalysisReviewSheet(QObject* parent) : QObject(parent) {}

AnalysisReviewSheet::~AnalysisReviewSheet() = default;

void AnalysisReviewSheet::componentComplete()
{
    if (!m_dashboard || !m_sidebar)
        return;
    AppModel& model = m_dashboard->model();
    connect(&model, &AppModel::aiIsReadyChanged, this, &AnalysisReviewSheet::changed);
    std::vector<AnalysisImage> images = model.screenshots();
    images.insert(images.end(), model.automaticImages().begin(), model.automaticImages().end());
    const SidebarPresenter::Environment& environment = m_sidebar->environment();
    m_presenter = std::make_unique<AnalysisReviewPresenter>(m_dashboard->pendingAnalysis().value_or(AnalysisInput()),
        std::move(images), environment.clock.now(), environment.timeZoneID);
    if (const auto& draft = m_dashboard->reviewDraft())
        m_presenter->restore(*draft);
    Q_EMIT changed();
    Q_EMIT clarificationChanged();
    Q_EMIT planChanged();
}

void AnalysisReviewSheet::setIncluded(const QString& imageID, bool included)
{
    if (!m_presenter)
        return;
    m_presenter->setIncluded(imageID.toStdString(), included);
    Q_EMIT changed();
}

void AnalysisReviewSheet::send()
{
    if (!canSend())
        return;
    m_dashboard->sendReview(m_presenter->plan(), m_presenter->chosen(), m_presenter->draft());
}

void AnalysisReviewSheet::cancel()
{
    if (m_dashboard)
        m_dashboard->cancelReview();
}

double AnalysisReviewSheet::startMilliseconds() const
{
    return m_presenter ? m_presenter->start().unixSeconds() * 1000.0 : 0;
}

double AnalysisReviewSheet::endMilliseconds() const
{
    return m_presenter ? m_presenter->end().unixSeconds() * 1000.0 : 0;
}

void AnalysisReviewSheet::setStartMilliseconds(double milliseconds)
{
    if (!m_presenter || milliseconds == startMilliseconds())
        return;
    m_presenter->setStart(Date::fromUnix(milliseconds / 1000.0));
    Q_EMIT changed();
    Q_EMIT planChanged();
}

void AnalysisReviewSheet::setEndMilliseconds(double milliseconds)
{
    if (!m_presenter || milliseconds == endMilliseconds())
        return;
    m_presenter->setEnd(Date::fromUnix(milliseconds / 1000.0));
    Q_EMIT changed();
    Q_EMIT planChanged();
}

QString AnalysisReviewSheet::clarification() const
{
    return m_presenter ? QString::fromStdString(m_presenter->clarification()) : QString();
}

void AnalysisReviewSheet::setClarification(const QString& text)
{
    if (!m_presenter || text == clarification())
        return;
    m_presenter->setClarification(text.toStdString());
    Q_EMIT clarificationChanged();
}

QString AnalysisReviewSheet::countLine() const
{
    return m_presenter ? QString::fromStdString(m_presenter->countLine()) : QString();
}

QString AnalysisReviewSheet::planText() const
{
    return m_presenter ? QString::fromStdString(m_presenter->plan().text()) : QString();
}

bool AnalysisReviewSheet::canSend() const
{
    return m_presenter && m_dashboard && m_presenter->canSend() && aiBlocker().isEmpty();
}

QString AnalysisReviewSheet::aiBlocker() const
{
    if (!m_dashboard || m_dashboard->model().aiIsReady())
        return {};
    const std::string_view reason = m_dashboard->model().usesIncludedAI()
        ? std::string_view(AIServiceConnection::signInMessage)
        : AppModel::missingKeyMessage;
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString AnalysisReviewSheet::linkedText(const AnalysisImage& image, const ActivityPanelPresenter::Times& times) const
{
    const std::optional<Date> time = m_presenter->linkedTime(image);
    if (!time)
        return {};
    return QStringLiteral("Linked: ") + QString::fromStdString(times.shortTime(*time));
}

QVariantList AnalysisReviewSheet::offered() const
{
    QVariantList out;
    if (!m_presenter || !m_sidebar)
        return out;
    const ActivityPanelPresenter::Times times(m_sidebar->environment().localeID, m_sidebar->environment().timeZoneID);
    for (const AnalysisImage& image : m_presenter->offered()) {
        out.push_back(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(image.id)},
            {QStringLiteral("linked"), linkedText(image, times)},
            {QStringLiteral("previewTitle"),
                QString::fromStdString(ActivityPanelPresenter::previewTitle(image.isAutomatic()))},
            {QStringLiteral("previewNote"),
                QString::fromStdString(ActivityPanelPresenter::previewNote(image.isAutomatic()))},
            {QStringLiteral("included"), m_presenter->isIncluded(image.id)},
            {QStringLiteral("enabled"), m_presenter->canToggle(image.id)},
        });
    }
    return out;
}

} // namespace skeinwell
