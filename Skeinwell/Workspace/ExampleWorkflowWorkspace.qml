import QtQuick
import Skeinwell

// The fixed example comparison shown while no suggestion is chosen: one
// manual job beside its automation, laid out like a real workspace.
Item {
    id: example

    objectName: "exampleWorkflowWorkspace"

    readonly property var manual: [
        { apps: ["Gmail"], action: "Read each enquiry" },
        { apps: ["You"], action: "Copy the contact details" },
        { apps: ["Google Sheets"], action: "Add a row" },
    ]
    readonly property var automated: [
        { apps: ["Gmail"], action: "A new enquiry arrives" },
        { apps: ["Make"], action: "Start the workflow" },
        { apps: ["OpenAI"], action: "Pick out the contact details" },
        { apps: ["Google Sheets"], action: "Add a row automatically" },
    ]
    readonly property real columnWidth: Math.max(width - 1, 0) / 2

    ExampleWorkflowColumn {
        objectName: "exampleManualColumn"
        width: example.columnWidth
        height: example.height
        title: "Manual"
        icon: "person"
        summary: "You read enquiries in Gmail and copy the details into Google Sheets."
        steps: example.manual
        time: "~2 hours/week"
    }
    Rectangle {
        x: example.columnWidth
        width: 1
        height: example.height
        color: Theme.outlineColor
    }
    ExampleWorkflowColumn {
        objectName: "exampleAutomatedColumn"
        x: example.columnWidth + 1
        width: example.columnWidth
        height: example.height
        title: "Automated"
        icon: "sparkles"
        summary: "Save new enquiries to your spreadsheet automatically."
        steps: example.automated
        time: "~5 min/week"
    }
}
