#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

class AppModel;
class Clock;

// What the dashboard's sidebar and its observation button show, derived
// from the model: which children are present, the review status with its
// attention message, and the observation button's label, state and tooltip.
// The attention message also depends on the time: it is computed again at
// midnight and when a hold's retry time passes.
class SidebarPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes one for each window")
    Q_PROPERTY(bool showsReviewStatus READ showsReviewStatus NOTIFY changed)
    Q_PROPERTY(QString statusWord READ statusWordText NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressTextValue NOTIFY changed)
    Q_PROPERTY(bool hasAttentionMessage READ hasAttentionMessage NOTIFY changed)
    Q_PROPERTY(QString attentionMessage READ attentionMessageText NOTIFY changed)
    Q_PROPERTY(QString attentionTooltip READ attentionTooltipText NOTIFY changed)
    // Under the attention message: which server could not be reached, when
    // that is why automatic review waits; "" otherwise.
    Q_PROPERTY(QString attentionReason READ attentionReasonText NOTIFY changed)
    Q_PROPERTY(bool showsCheckAccess READ showsCheckAccess NOTIFY changed)
    Q_PROPERTY(bool showsSignIn READ showsSignIn NOTIFY changed)
    // With the own key in use and none saved, once something was observed:
    // the link that says suggestions need the key and opens its field.
    Q_PROPERTY(bool showsKeyNeeded READ showsKeyNeeded NOTIFY changed)
    Q_PROPERTY(bool showsAnalysisDetails READ showsAnalysisDetails NOTIFY changed)
    Q_PROPERTY(bool showsExamplePreview READ showsExamplePreview NOTIFY changed)
    Q_PROPERTY(bool showsAccountButton READ showsAccountButton NOTIFY changed)
    Q_PROPERTY(QString observationLabel READ observationLabelText NOTIFY changed)
    Q_PROPERTY(bool observationEnabled READ observationEnabled NOTIFY changed)
    Q_PROPERTY(QString observationTooltip READ observationTooltipText NOTIFY changed)

public:
    static constexpr const char* defaultAttentionTooltip
        = "Open Settings to continue. Your saved observations are still available.";

    // Where and when the sidebar is drawn: times are shown in `localeID`
    // and the zone `timeZoneID`.
    struct Environment {
        MainExecutor& main;
        const Clock& clock;
        std::string localeID = "en_US";
        std::string timeZoneID = "UTC";
    };

    SidebarPresenter(AppModel& model, DashboardModelAccess access, Environment environment, QObject* parent = nullptr);
    ~SidebarPresenter() override;

    // Where the window is drawn, for the panels that show times too.
    const Environment& environment() const { return m_environment; }

    bool showsReviewStatus() const;
    std::string statusWord() const;
    // While a review or a guide preparation runs: the indicator and what is
    // being done, with the seconds left while a retry is waited for.
    bool showsProgress() const { return m_progressText.has_value(); }
    const std::optional<std::string>& progressText() const { return m_progressText; }
    static std::optional<std::string> progressText(
        bool analyzing, const std::string& status, int retryWaitSeconds, bool preparingGuide);
    const std::optional<std::string>& attentionMessage() const { return m_attentionMessage; }
    const std::string& attentionTooltip() const { return m_attentionTooltip; }
    const std::string& attentionReason() const { return m_attentionReason; }
    bool showsCheckAccess() const;
    bool showsSignIn() const;
    bool showsKeyNeeded() const;
    bool showsAnalysisDetails() const;
    bool showsExamplePreview() const;
    bool showsAccountButton() const;
    std::string observationLabel() const;
    bool observationEnabled() const;
    std::string observationTooltip() const;

    // The observation button's action: pause while observing, else start.
    Q_INVOKABLE void toggleObservation();
    // "Exit preview".
    Q_INVOKABLE void exitPreview();

    // Computes everything again and says so when anything shown changed;
    // the model's changes and the time-dependent moments call it.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    bool hasAttentionMessage() const { return m_attentionMessage.has_value(); }
    QString statusWordText() const;
    QString progressTextValue() const;
    QString attentionMessageText() const;
    QString attentionTooltipText() const;
    QString attentionReasonText() const;
    QString observationLabelText() const;
    QString observationTooltipText() const;
    void scheduleNextRefresh(const std::optional<Date>& holdRetryAt);
    std::optional<Date> nextMidnight(Date now);

    // Every value the properties give, to tell whether a refresh changed
    // any: the model publishes its state after every capture, and most
    // captures change nothing the sidebar shows.
    struct Shown {
        bool showsReviewStatus = false;
        std::string statusWord;
        std::optional<std::string> progressText;
        std::optional<std::string> attentionMessage;
        std::string attentionTooltip;
        std::string attentionReason;
        bool showsCheckAccess = false;
        bool showsSignIn = false;
        bool showsKeyNeeded = false;
        bool showsAnalysisDetails = false;
        bool showsExamplePreview = false;
        bool showsAccountButton = false;
        std::string observationLabel;
        bool observationEnabled = false;
        std::string observationTooltip;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    AppModel& m_model;
    DashboardModelAccess m_access;
    Environment m_environment;
    std::optional<std::string> m_attentionMessage;
    std::optional<std::string> m_progressText;
    std::string m_attentionTooltip{defaultAttentionTooltip};
    std::string m_attentionReason;
    TimerHandle m_refreshTimer;
    std::optional<Date> m_refreshAt; // while the timer waits
    std::optional<Date> m_midnight; // the next one, as last worked out
    std::optional<Shown> m_shown;
};

} // namespace skeinwell
