import QtQuick
import Skeinwell

// Lines in medium weight, each over its explanation, then a closing note.
Column {
    id: relations

    // Each {"title", "body"}.
    property var rows: []
    property string note
    property real textWidth: width

    spacing: 8

    Repeater {
        model: relations.rows

        delegate: Column {
            id: row

            required property var modelData

            spacing: 2

            DetailsText {
                width: relations.textWidth
                text: row.modelData.title
                font: Theme.font(12, Font.Medium)
                color: Theme.ink
            }
            DetailsText {
                width: relations.textWidth
                text: row.modelData.body
            }
        }
    }
    DetailsText {
        width: relations.textWidth
        text: relations.note
    }
}
