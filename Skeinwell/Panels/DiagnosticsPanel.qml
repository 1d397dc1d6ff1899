import QtQuick
import Skeinwell

// The floating panel's Diagnostics content: the last review's stages.
SuggestionDiagnostics {
    id: panel

    required property QtObject model

    diagnostics: source.stages

    SuggestionDiagnosticsModel {
        id: source
        model: panel.model
    }
}
