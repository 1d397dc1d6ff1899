#include "Skeinwell/Dashboard/SidebarPresenter.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Skeinwell/Components/LocalMidnight.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Review/WorkReviewPresentation.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

QString sidebarText(const std::string& text) { return QString::fromStdString(text); }

} // namespace

SidebarPresenter::SidebarPresenter(
    AppModel& model, DashboardModelAccess access, Environment environment, QObject* parent)
    : QObject(parent), m_model(model), m_access(std::move(access)), m_environment(std::move(environment))
{
    for (const auto signal : {&AppModel::stateChanged, &AppModel::isDemoChanged, &AppModel::permissionGrantedChanged,
             &AppModel::isCheckingPermissionChanged, &AppModel::isRemovingDataChanged,
             &AppModel::automaticSuggestionsChanged, &AppModel::backgroundErrorChanged,
             &AppModel::backgroundFailureReasonChanged, &AppModel::isAnalyzingChanged,
             &AppModel::aiIsReadyChanged})
        connect(&m_model, signal, this, &SidebarPresenter::refresh);
    connect(&m_model, &AppModel::isWatchingChanged, this, &SidebarPresenter::refresh);
    for (const auto signal :
        {&AppModel::statusChanged, &AppModel::retryWaitSecondsChanged, &AppModel::setupResearchInProgressChanged})
        connect(&m_model, signal, this, &SidebarPresenter::refresh);
    refresh();
}

SidebarPresenter::~SidebarPresenter() { m_refreshTimer.cancel(); }

bool SidebarPresenter::showsReviewStatus() const { return !m_model.isDemo(); }

std::string SidebarPresenter::statusWord() const
{
    WorkReviewPresentation::ReviewState review;
    review.isWatching = m_model.isWatching();
    return std::string(WorkReviewPresentation::message(review));
}

std::optional<std::string> SidebarPresenter::progressText(
    bool analyzing, const std::string& status, int retryWaitSeconds, bool preparingGuide)
{
    if (analyzing) {
        if (retryWaitSeconds <= 0)
            return status;
        return status + (status.empty() ? "" : " ") + "Trying again in " + std::to_string(retryWaitSeconds) + " s.";
    }
    if (preparingGuide)
        return std::string("Checking the setup…");
    // A review that was stopped (by the owner, or by automatic review being
    // turned off) says so until the status moves on; a wait it left says
    // nothing.
    if (status == AppModel::analysisCancelledStatus)
        return status;
    return std::nullopt;
}

bool SidebarPresenter::showsCheckAccess() const { return !m_model.permissionGranted(); }

bool SidebarPresenter::showsSignIn() const { return m_model.usesIncludedAI() && !m_model.aiIsReady(); }

bool SidebarPresenter::showsKeyNeeded() const
{
    return !m_model.usesIncludedAI() && !m_model.aiIsReady() && !m_model.isDemo() && !m_model.state().activities.empty();
}

bool SidebarPresenter::showsAnalysisDetails() const
{
    const std::shared_ptr<const AnalysisResult> result = m_model.result();
    return result && result->opportunities.empty() && result->diagnostics && !result->diagnostics->empty();
}

bool SidebarPresenter::showsExamplePreview() const { return m_model.isDemo(); }

bool SidebarPresenter::showsAccountButton() const { return m_model.usesIncludedAI(); }

std::string SidebarPresenter::observationLabel() const
{
    if (m_model.isCheckingPermission())
        return "Checking screen access…";
    return m_model.isWatching() ? "Pause observing" : "Start observing";
}

bool SidebarPresenter::observationEnabled() const
{
    return !m_model.isDemo() && !m_model.isRemovingData() && !m_model.isCheckingPermission();
}

std::string SidebarPresenter::observationTooltip() const
{
    return m_model.automaticSuggestions() ? "AI reviews new observations while you work. Change this in Settings."
                                          : "Observes locally. Automatic review is off in Settings.";
}

void SidebarPresenter::toggleObservation()
{
    if (m_model.isWatching())
        m_model.pause(true);
    else
        m_model.start();
}

void SidebarPresenter::exitPreview() { m_model.setIsDemo(false); }

void SidebarPresenter::refresh()
{
    const auto hold = m_access.automaticReviewHold(m_model);
    WorkReviewPresentation::ReviewState review;
    if (hold)
        review.holdRetryAt = hold->retryAt;
    review.needsAttention = m_model.automaticSuggestions()
        && (m_model.backgroundError().has_value() || m_model.state().backgroundNeedsAttention.value_or(false));
    review.isWatching = m_model.isWatching();
    review.automaticEnabled = m_model.automaticSuggestions();
    review.aiReady = m_model.aiIsReady();
    m_attentionMessage = WorkReviewPresentation::attentionMessage(
        review, m_environment.clock.now(), m_environment.timeZoneID, m_environment.localeID);
    m_attentionTooltip = hold ? hold->message : std::string(defaultAttentionTooltip);
    const auto& reason = m_model.backgroundFailureReason();
    m_attentionReason = m_attentionMessage && reason ? reason->brief : std::string();
    m_progressText = progressText(m_model.isAnalyzing(), m_model.status(), m_model.retryWaitSeconds(),
        m_access.setupResearchInProgress && m_access.setupResearchInProgress(m_model));
    scheduleNextRefresh(review.holdRetryAt);
    Shown now = shown();
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    Q_EMIT changed();
}

SidebarPresenter::Shown SidebarPresenter::shown() const
{
    return Shown{showsReviewStatus(), statusWord(), m_progressText, m_attentionMessage, m_attentionTooltip,
        m_attentionReason, showsCheckAccess(), showsSignIn(), showsKeyNeeded(), showsAnalysisDetails(),
        showsExamplePreview(), showsAccountButton(), observationLabel(), observationEnabled(), observationTooltip()};
}

void SidebarPresenter::scheduleNextRefresh(const std::optional<Date>& holdRetryAt)
{
    const Date now = m_environment.clock.now();
    // The model itself says when the sign-in expires (aiIsReadyChanged).
    std::optional<Date> next = nextMidnight(now);
    if (holdRetryAt && *holdRetryAt > now && (!next || *holdRetryAt < *next))
        next = holdRetryAt;
    // A timer already set for that moment stays.
    if (next == m_refreshAt)
        return;
    m_refreshTimer.cancel();
    m_refreshAt = next;
    if (!next)
        return;
    m_refreshTimer = m_environment.main.postAfter(std::max(*next - now, 0.0), [this] {
        m_refreshAt.reset();
        refresh();
    });
}

// Kept until it passes: working it out takes the zone's calendar. A clock
// set back by more than a day works it out again.
std::optional<Date> SidebarPresenter::nextMidnight(Date now)
{
    constexpr double longestDay = 26 * 3600.0;
    if (!m_midnight || !(now < *m_midnight) || *m_midnight - now > longestDay)
        m_midnight = localMidnight(now, m_environment.timeZoneID, 1);
    return m_midnight;
}

QString SidebarPresenter::statusWordText() const { return sidebarText(statusWord()); }
QString SidebarPresenter::progressTextValue() const { return sidebarText(m_progressText.value_or("")); }
QString SidebarPresenter::attentionMessageText() const { return sidebarText(m_attentionMessage.value_or("")); }
QString SidebarPresenter::attentionTooltipText() const { return sidebarText(m_attentionTooltip); }
QString SidebarPresenter::attentionReasonText() const { return sidebarText(m_attentionReason); }
QString SidebarPresenter::observationLabelText() const { return sidebarText(observationLabel()); }
QString SidebarPresenter::observationTooltipText() const { return sidebarText(observationTooltip()); }

} // namespace skeinwell
