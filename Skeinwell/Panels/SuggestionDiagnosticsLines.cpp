#include "Skeinwell/Panels/SuggestionDiagnosticsLines.hpp"

#include <memory>

#include <QStringList>
#include <QVariantMap>

#include "Skeinwell/Components/CountedText.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

SuggestionDiagnosticsLines SuggestionDiagnosticsLines::of(const AnalysisDiagnostic& diagnostic)
{
    SuggestionDiagnosticsLines lines;
    lines.stage = diagnostic.stage;
    lines.counts = countedText(diagnostic.observationIDs.size(), "observation", "observations") + " \u00B7 "
        + countedText(diagnostic.proposed.size(), "automation proposal", "automation proposals") + " at this stage";
    lines.summary = diagnostic.modelSummary;
    for (const Opportunity& proposal : diagnostic.proposed)
        lines.proposals.push_back("AI proposal: " + proposal.title + " [" + proposal.id + "]");
    lines.decisions = Text::joined(diagnostic.decisions, "\n");
    return lines;
}

SuggestionDiagnosticsModel::SuggestionDiagnosticsModel(QObject* parent) : QObject(parent) {}

QObject* SuggestionDiagnosticsModel::modelObject() const { return m_model.data(); }

void SuggestionDiagnosticsModel::setModel(QObject* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = qobject_cast<AppModel*>(model);
    if (m_model) {
        connect(m_model, &AppModel::stateChanged, this, &SuggestionDiagnosticsModel::changed);
        connect(m_model, &AppModel::isDemoChanged, this, &SuggestionDiagnosticsModel::changed);
    }
    Q_EMIT changed();
}

QVariantList SuggestionDiagnosticsModel::stages() const
{
    if (!m_model)
        return {};
    const std::shared_ptr<const AnalysisResult> result = m_model->result();
    if (!result || !result->diagnostics)
        return {};
    return stagesOf(*result->diagnostics);
}

QVariantList SuggestionDiagnosticsModel::stagesOf(const std::vector<AnalysisDiagnostic>& diagnostics)
{
    QVariantList out;
    for (const AnalysisDiagnostic& diagnostic : diagnostics) {
        const SuggestionDiagnosticsLines lines = SuggestionDiagnosticsLines::of(diagnostic);
        QStringList proposals;
        for (const std::string& proposal : lines.proposals)
            proposals.push_back(QString::fromStdString(proposal));
        out.push_back(QVariantMap{
            {QStringLiteral("stage"), QString::fromStdString(lines.stage)},
            {QStringLiteral("counts"), QString::fromStdString(lines.counts)},
            {QStringLiteral("summary"), QString::fromStdString(lines.summary)},
            {QStringLiteral("proposals"), proposals},
            {QStringLiteral("decisions"), QString::fromStdString(lines.decisions)},
        });
    }
    return out;
}

} // namespace skeinwell
