#include "Skeinwell/Workspace/SetupPagerPresenter.hpp"

#include <algorithm>
#include <utility>

#include "Skeinwell/Workspace/GuideVariants.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

SetupPagerPresenter::SetupPagerPresenter(QObject* parent) : QObject(parent) {}

std::vector<std::string> SetupPagerPresenter::pageLines(std::string_view value)
{
    // A CR LF leaves an empty piece between its two breaks, which is dropped
    // like every other blank piece.
    std::vector<std::string> kept;
    for (std::string_view piece : BusinessNotes::linesAtLineBreaks(value))
        if (!Text::trimmed(piece).empty())
            kept.emplace_back(piece);
    return kept;
}

void SetupPagerPresenter::setRows(std::vector<ScenarioSetting> rows)
{
    m_rows = std::move(rows);
    // Fewer rows than before must not strand the pager past its last page,
    // where it would show nothing, not even its close button.
    if (!m_rows.empty())
        m_index = std::min(m_index, m_rows.size() - 1);
    else
        m_index = 0;
    Q_EMIT changed();
}

void SetupPagerPresenter::setInstructionLines(std::vector<std::vector<std::string>> lines)
{
    m_instructionLines = std::move(lines);
    Q_EMIT changed();
}

void SetupPagerPresenter::setHasClose(bool present)
{
    m_hasClose = present;
    Q_EMIT changed();
}

void SetupPagerPresenter::setFinishTitle(std::string title)
{
    m_finishTitle = std::move(title);
    Q_EMIT changed();
}

void SetupPagerPresenter::setHasFinish(bool present)
{
    m_hasFinish = present;
    Q_EMIT changed();
}

void SetupPagerPresenter::setHasBackOut(bool present)
{
    if (m_hasBackOut == present)
        return;
    m_hasBackOut = present;
    Q_EMIT changed();
}

std::string SetupPagerPresenter::heading() const { return shown() ? m_rows[m_index].label : std::string(); }

std::vector<std::string> SetupPagerPresenter::lines() const
{
    if (!shown())
        return {};
    if (m_index < m_instructionLines.size())
        return m_instructionLines[m_index];
    return pageLines(m_rows[m_index].value);
}

std::string SetupPagerPresenter::counter() const
{
    if (!shown())
        return {};
    return "Step " + Text::unsignedDecimal(m_index + 1) + " of " + Text::unsignedDecimal(m_rows.size());
}

std::string SetupPagerPresenter::forwardTitle() const { return isLastPage() ? m_finishTitle : "Continue \u2192"; }

void SetupPagerPresenter::back()
{
    if (!canGoBack())
        return;
    if (m_index == 0) {
        Q_EMIT backedOut();
        return;
    }
    --m_index;
    Q_EMIT changed();
}

void SetupPagerPresenter::forward()
{
    if (!forwardEnabled())
        return;
    if (isLastPage()) {
        Q_EMIT finished();
        return;
    }
    ++m_index;
    Q_EMIT changed();
}

QVariantList SetupPagerPresenter::rowsList() const { return guideSettings(m_rows); }

void SetupPagerPresenter::setRowsList(const QVariantList& rows)
{
    std::vector<ScenarioSetting> read;
    for (const QVariant& row : rows) {
        const QVariantMap fields = row.toMap();
        read.push_back(
            {fields.value("label").toString().toStdString(), fields.value("value").toString().toStdString()});
    }
    setRows(std::move(read));
}

QVariantList SetupPagerPresenter::instructionLinesList() const { return guideLinePages(m_instructionLines); }

void SetupPagerPresenter::setInstructionLinesList(const QVariantList& lines)
{
    std::vector<std::vector<std::string>> read;
    for (const QVariant& page : lines) {
        std::vector<std::string>& texts = read.emplace_back();
        for (const QString& line : page.toStringList())
            texts.push_back(line.toStdString());
    }
    setInstructionLines(std::move(read));
}

QString SetupPagerPresenter::finishTitleText() const { return QString::fromStdString(m_finishTitle); }

void SetupPagerPresenter::setFinishTitleText(const QString& title) { setFinishTitle(title.toStdString()); }

QString SetupPagerPresenter::headingText() const { return QString::fromStdString(heading()); }

QStringList SetupPagerPresenter::linesList() const { return guideTexts(lines()); }

QString SetupPagerPresenter::counterText() const { return QString::fromStdString(counter()); }

QString SetupPagerPresenter::forwardTitleText() const { return QString::fromStdString(forwardTitle()); }

} // namespace skeinwell
