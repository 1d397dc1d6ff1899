import QtQuick
import Skeinwell

// Stand-in for the fixed example comparison, shown while no review has
// produced a suggestion: its title only, until the workspace views replace it.
Item {
    objectName: "exampleWorkflowWorkspace"
    Text {
        x: 24
        y: 24
        text: "Enquiries to a spreadsheet"
        font: Theme.font(16, Font.Medium)
        color: Theme.ink
    }
}
