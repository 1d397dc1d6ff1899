#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

namespace skeinwell {

// The step-by-step pager of a setup guide: one page per row, a heading, its
// instruction lines, and a footer that goes back, forward and finally
// finishes. The host decides what finishing and closing do; a host that
// wants a fresh pager makes a new one.
class SetupPagerPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each a map with "label" and "value".
    Q_PROPERTY(QVariantList rows READ rowsList WRITE setRowsList NOTIFY changed)
    // Prepared lines per page, indexed like the rows; may be shorter.
    Q_PROPERTY(QVariantList instructionLines READ instructionLinesList WRITE setInstructionLinesList NOTIFY changed)
    Q_PROPERTY(bool hasClose READ hasClose WRITE setHasClose NOTIFY changed)
    Q_PROPERTY(QString finishTitle READ finishTitleText WRITE setFinishTitleText NOTIFY changed)
    Q_PROPERTY(bool hasFinish READ hasFinish WRITE setHasFinish NOTIFY changed)
    // The host has a page before this pager's: "Back" on the first step
    // asks for it instead of being disabled.
    Q_PROPERTY(bool hasBackOut READ hasBackOut WRITE setHasBackOut NOTIFY changed)
    Q_PROPERTY(int index READ indexValue NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString heading READ headingText NOTIFY changed)
    Q_PROPERTY(QStringList lines READ linesList NOTIFY changed)
    Q_PROPERTY(bool bullets READ bullets NOTIFY changed)
    Q_PROPERTY(QString counter READ counterText NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(QString forwardTitle READ forwardTitleText NOTIFY changed)
    Q_PROPERTY(bool forwardEnabled READ forwardEnabled NOTIFY changed)

public:
    explicit SetupPagerPresenter(QObject* parent = nullptr);

    // The lines of a page's text: split at every line break (LF, VT, FF, CR,
    // CR LF, NEL, LINE and PARAGRAPH SEPARATOR), keeping the pieces that hold
    // more than white space, each as written.
    static std::vector<std::string> pageLines(std::string_view value);

    void setRows(std::vector<ScenarioSetting> rows);
    void setInstructionLines(std::vector<std::vector<std::string>> lines);
    void setHasClose(bool present);
    void setFinishTitle(std::string title);
    void setHasFinish(bool present);
    void setHasBackOut(bool present);

    const std::vector<ScenarioSetting>& rows() const { return m_rows; }
    std::size_t index() const { return m_index; }
    // False only without rows: the pager then shows nothing at all.
    bool shown() const { return !m_rows.empty(); }
    std::string heading() const;
    std::vector<std::string> lines() const;
    // Bullets only when the page has two lines or more.
    bool bullets() const { return lines().size() >= 2; }
    // "Step 3 of 5".
    std::string counter() const;
    bool canGoBack() const { return shown() && (m_index > 0 || m_hasBackOut); }
    bool isLastPage() const { return m_index + 1 >= m_rows.size(); }
    std::string forwardTitle() const;
    bool forwardEnabled() const { return shown() && (!isLastPage() || m_hasFinish); }

    Q_INVOKABLE void back();
    // Moves back, or on the first step asks the host for its page before.
    // Moves on, or on the last page asks the host to finish.
    Q_INVOKABLE void forward();

Q_SIGNALS:
    void changed();
    void finished();
    void backedOut();

private:
    QVariantList rowsList() const;
    void setRowsList(const QVariantList& rows);
    QVariantList instructionLinesList() const;
    void setInstructionLinesList(const QVariantList& lines);
    bool hasClose() const { return m_hasClose; }
    QString finishTitleText() const;
    void setFinishTitleText(const QString& title);
    bool hasFinish() const { return m_hasFinish; }
    bool hasBackOut() const { return m_hasBackOut; }
    int indexValue() const { return static_cast<int>(m_index); }
    QString headingText() const;
    QStringList linesList() const;
    QString counterText() const;
    QString forwardTitleText() const;

    std::vector<ScenarioSetting> m_rows;
    std::vector<std::vector<std::string>> m_instructionLines;
    bool m_hasClose = false;
    std::string m_finishTitle;
    bool m_hasFinish = false;
    bool m_hasBackOut = false;
    std::size_t m_index = 0;
};

} // namespace skeinwell
