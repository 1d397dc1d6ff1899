#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Workspace/GuideLink.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

namespace skeinwell {

// The built-in tagging guide's view: a strip of the recipe's modules, then
// "Start setup", one step's pager, or the test card. The open page is the
// workspace's: absent for none, a step's id for that step, one past the
// last step for the test card. Every action only names the page to open.
class MakeTaggingPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The open page: undefined for none, else a number.
    Q_PROPERTY(QVariant selected READ selectedValue WRITE setSelectedValue NOTIFY changed)
    // Each {"stepID", "app", "module", "accessibleName", "ringed"}.
    Q_PROPERTY(QVariantList tiles READ tilesList NOTIFY changed)
    Q_PROPERTY(QString below READ belowText NOTIFY changed)
    // The open step's id, 0 while no step is open.
    Q_PROPERTY(int openStep READ openStepValue NOTIFY changed)
    Q_PROPERTY(QVariantList pagerRows READ pagerRowsList NOTIFY changed)
    Q_PROPERTY(QString finishTitle READ finishTitleText NOTIFY changed)
    Q_PROPERTY(int finishTarget READ finishTargetValue NOTIFY changed)
    // Each {"label", "value"}.
    Q_PROPERTY(QVariantList helpRows READ helpRowsList NOTIFY changed)
    // {"opens", "address", "host"}, or undefined.
    Q_PROPERTY(QVariant helpLink READ helpLinkValue NOTIFY changed)
    Q_PROPERTY(QString testText READ testTextValue CONSTANT)
    Q_PROPERTY(QStringList extraChecks READ extraChecksList CONSTANT)

public:
    // What shows below the strip.
    enum class Below { start, step, test, nothing };

    struct Tile {
        std::int64_t stepID = 0;
        std::string app;
        std::string module;
        std::string accessibleName; // "Step 1. Tally: Watch New Responses"
        bool ringed = false;

        bool operator==(const Tile&) const = default;
    };

    explicit MakeTaggingPresenter(QObject* parent = nullptr);

    static constexpr std::string_view testTitle = "Try it with one contact";
    static constexpr std::string_view testNote
        = "If they're right, save and switch the scenario on in Make when you're ready.";

    void setSelected(std::optional<std::int64_t> selected);
    const std::optional<std::int64_t>& selected() const { return m_selected; }

    // The recipe step with this id, if any.
    static const MakeGuideStep* step(std::int64_t id);
    static std::int64_t testPage() { return static_cast<std::int64_t>(MakeTaggingGuide::steps().size()) + 1; }

    Below below() const;
    std::vector<Tile> tiles() const;
    // The open step, when a step is open.
    const MakeGuideStep* openStep() const;
    // The open step's pager: finish title and the page it opens.
    std::string finishTitle() const;
    std::int64_t finishTarget() const;
    std::vector<ScenarioSetting> helpRows() const;
    std::optional<GuideLink> helpLink() const;
    static std::string testText();
    // "label: value" per extra check.
    static std::vector<std::string> extraChecks();

    // The view is on screen: later changes of the open page to a step
    // scroll that step's tile to the centre.
    Q_INVOKABLE void appear() { m_appeared = true; }

Q_SIGNALS:
    void changed();
    // Centre the tile of this step.
    void scrollRequested(int stepID);

private:
    QVariant selectedValue() const;
    void setSelectedValue(const QVariant& value);
    QVariantList tilesList() const;
    QString belowText() const;
    int openStepValue() const;
    QVariantList pagerRowsList() const;
    QString finishTitleText() const;
    int finishTargetValue() const { return static_cast<int>(finishTarget()); }
    QVariantList helpRowsList() const;
    QVariant helpLinkValue() const;
    QString testTextValue() const;
    QStringList extraChecksList() const;

    std::optional<std::int64_t> m_selected;
    bool m_appeared = false;
};

} // namespace skeinwell
