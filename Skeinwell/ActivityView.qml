import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The floating panel's Activity content: the history's size, the ideas
// still being checked, and the newest 250 observations as cards, newest at
// the bottom. Cards and ideas are keyed by id, so a capture, a merge or a
// pruning leaves the other cards (their open disclosures and previews) and
// the typed answers as they are.
Column {
    id: activity

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // The first control Tab reaches after the card's "Done"; none while
    // nothing here takes the focus.
    readonly property Item firstFocusable: ideasGroup.visible ? ideasGroup
        : firstCard !== null ? firstCard.firstControl : null
    // The card of the oldest listed observation, while it exists.
    property Item firstCard: null

    spacing: 16

    ActivityPanelModel {
        id: panelModel

        dashboard: activity.dashboard
        sidebar: activity.sidebar
    }

    Column {
        spacing: 5

        Text {
            text: panelModel.savedLine
            font: Theme.font(13)
            color: Theme.secondaryInk
        }
        Text {
            text: panelModel.newestLine
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
    }

    TavrinDisclosure {
        id: ideasGroup

        width: activity.width
        visible: panelModel.hasIdeas
        title: "Ideas still being checked"
        label: Component {
            Text {
                text: "Ideas still being checked"
                font: Theme.font(12)
                color: Theme.secondaryInk
            }
        }

        Column {
            topPadding: 10
            spacing: 14

            Repeater {
                model: panelModel.ideas

                // Its `recordID` is the row's.
                delegate: DeferredWorkflowDetails {
                    width: activity.width
                    dashboard: activity.dashboard
                }
            }
        }
    }

    Text {
        visible: panelModel.isEmpty
        text: "Your activity will appear here when you start observing."
        font: Theme.font(13)
        color: Theme.secondaryInk
    }

    ListView {
        id: cards

        objectName: "activityCards"
        width: activity.width
        height: contentHeight
        visible: !panelModel.isEmpty
        interactive: false
        spacing: 16
        model: panelModel.observations

        delegate: ActivityCard {
            required property int index

            width: cards.width
            appModel: activity.model
            panel: panelModel
            Component.onCompleted: if (index === 0) activity.firstCard = this
            onIndexChanged: if (index === 0) activity.firstCard = this
            Component.onDestruction: if (activity.firstCard === this) activity.firstCard = null
        }
    }

    Text {
        visible: panelModel.showsLatestNote
        text: "Latest 250 observations."
        font: Theme.caption
        color: Theme.secondaryInk
    }
}
