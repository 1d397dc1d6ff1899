#pragma once

#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardState.hpp"

namespace skeinwell {

class AppModel;

// The card the dashboard shows until its owner dismisses it: what Tavrin
// observes, where that stays, how to pause, and what suggestions need. It
// is shown on the first start (and to an existing history that never saw
// it); "Got it" puts it away for good, in the settings.
class FirstStartPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DashboardState* dashboard READ dashboard WRITE setDashboard NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString observed READ observedText CONSTANT)
    Q_PROPERTY(QString kept READ keptText CONSTANT)
    Q_PROPERTY(QString pausing READ pausingText CONSTANT)
    Q_PROPERTY(QString suggestions READ suggestionsText NOTIFY changed)
    // "Add API key", "Sign in", or "" when suggestions need nothing more.
    Q_PROPERTY(QString action READ actionText NOTIFY changed)

public:
    static constexpr std::string_view dismissedKey = "firstStartNoticeDismissed";
    static constexpr std::string_view title = "Tavrin is observing your work";
    static constexpr std::string_view observed
        = "It reads the window you are working in (its text, title and the control you use) while you work. "
          "Password managers, private windows and the apps you exclude in Settings are skipped.";
    static constexpr std::string_view kept
        = "What it reads stays in a private folder on this computer. Nothing leaves it until a review sends "
          "observations to the AI.";
    static constexpr std::string_view pausing
        = "To pause, choose \u201cPause observing\u201d in the tray menu or in Settings.";

    // What suggestions need, by the connection in use and whether it is
    // ready and automatic review is on.
    static std::string suggestionsNeed(bool usesIncludedAI, bool aiReady, bool automaticSuggestions);
    static std::string actionLabel(bool usesIncludedAI, bool aiReady);

    explicit FirstStartPresenter(QObject* parent = nullptr);

    DashboardState* dashboard() const { return m_dashboard; }
    void setDashboard(DashboardState* dashboard);
    bool shown() const;

    // "Got it": never shown again.
    Q_INVOKABLE void dismiss();
    // The action: Settings at the key field, or the sign-in popover.
    Q_INVOKABLE void act();

Q_SIGNALS:
    void changed();

private:
    AppModel* model() const;
    static QString titleText() { return QString::fromUtf8(title.data(), qsizetype(title.size())); }
    static QString observedText() { return QString::fromUtf8(observed.data(), qsizetype(observed.size())); }
    static QString keptText() { return QString::fromUtf8(kept.data(), qsizetype(kept.size())); }
    static QString pausingText() { return QString::fromUtf8(pausing.data(), qsizetype(pausing.size())); }
    QString suggestionsText() const;
    QString actionText() const;

    QPointer<DashboardState> m_dashboard;
};

} // namespace skeinwell
