#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "SkeinwellCore/Review/AnalysisResult.hpp"

namespace skeinwell {

// The texts the diagnostics view shows for one review stage, exactly as
// stored: nothing is cut or translated.
struct SuggestionDiagnosticsLines {
    static constexpr const char* note
        = "AI proposals below are unverified. They are saved locally with this report and expire with it.";

    std::string stage;
    std::string counts; // "3 observations · 1 automation proposals at this stage"
    std::string summary;
    std::vector<std::string> proposals; // "AI proposal: <title> [<id>]"
    std::string decisions; // one per line

    bool operator==(const SuggestionDiagnosticsLines&) const = default;

    static SuggestionDiagnosticsLines of(const AnalysisDiagnostic& diagnostic);
};

class AppModel;

// The Diagnostics panel's stages for QML: the diagnostics of the model's
// current result, none without one. Each stage is a map of the fields above
// ("proposals" a list of texts).
class SuggestionDiagnosticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModel NOTIFY changed)
    Q_PROPERTY(QVariantList stages READ stages NOTIFY changed)

public:
    explicit SuggestionDiagnosticsModel(QObject* parent = nullptr);

    QVariantList stages() const;
    // The same maps for any diagnostics, such as those a workspace shows.
    static QVariantList stagesOf(const std::vector<AnalysisDiagnostic>& diagnostics);

Q_SIGNALS:
    void changed();

private:
    QObject* modelObject() const;
    void setModel(QObject* model);

    QPointer<AppModel> m_model;
};

} // namespace skeinwell
