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
    // The scroll view around the panel, when there is one.
    property Flickable scroller: null
    // Which cards show their captured text, by observation id: a card
    // scrolled far away is built again as it was left.
    property var shownTexts: ({})

    function findScroller() {
        for (let item = parent; item; item = item.parent) {
            if (item instanceof Flickable) {
                scroller = item
                return
            }
        }
        scroller = null
    }
    function holds(item) {
        for (; item; item = item.parent) {
            if (item === activity)
                return true
        }
        return false
    }
    onParentChanged: findScroller()
    Component.onCompleted: findScroller()

    // The control that takes the focus is scrolled into view, so Tab walks
    // through every card in order.
    Connections {
        target: activity.Window.window
        function onActiveFocusItemChanged() {
            const item = activity.Window.window ? activity.Window.window.activeFocusItem : null
            if (!item || !activity.scroller || !activity.holds(item))
                return
            const top = item.mapToItem(activity.scroller.contentItem, 0, 0).y
            const view = activity.scroller
            if (top < view.contentY)
                view.contentY = Math.max(0, top - 16)
            else if (top + item.height > view.contentY + view.height)
                view.contentY = Math.min(view.contentHeight - view.height, top + item.height - view.height + 16)
        }
    }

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

    // The cards are built lazily: the list is only as tall as the part of
    // it the card's scroll view shows, moved along inside a host as tall as
    // all the cards, so opening the panel builds the cards on screen, not
    // all 250.
    Item {
        id: cardsHost

        // Where the host starts in the scroll view's content.
        readonly property real contentTop: {
            cardsHost.y;
            activity.y;
            return activity.scroller ? cardsHost.mapToItem(activity.scroller.contentItem, 0, 0).y : 0
        }
        readonly property real shownHeight: activity.scroller ? Math.min(height, activity.scroller.height) : height
        readonly property real shownTop: activity.scroller
            ? Math.max(0, Math.min(activity.scroller.contentY - contentTop, height - shownHeight)) : 0

        width: activity.width
        height: cards.contentHeight
        visible: !panelModel.isEmpty

        ListView {
            id: cards

            objectName: "activityCards"
            y: cardsHost.shownTop
            width: cardsHost.width
            height: cardsHost.shownHeight
            interactive: false
            currentIndex: -1
            cacheBuffer: 800
            spacing: 16
            model: panelModel.observations

            delegate: ActivityCard {
                required property int index

                width: cards.width
                appModel: activity.model
                panel: panelModel
                textShown: activity.shownTexts[activityID] === true
                onTextShownChanged: activity.shownTexts[activityID] = textShown
                Component.onCompleted: if (index === 0) activity.firstCard = this
                onIndexChanged: if (index === 0) activity.firstCard = this
                Component.onDestruction: if (activity.firstCard === this) activity.firstCard = null
            }
        }
        // Kept even when the list moves its own content.
        Binding {
            target: cards
            property: "contentY"
            value: cards.originY + cardsHost.shownTop
        }
    }

    Text {
        visible: panelModel.showsLatestNote
        text: "Latest 250 observations."
        font: Theme.caption
        color: Theme.secondaryInk
    }
}
