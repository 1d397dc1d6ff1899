import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The floating panel's Activity content: the history's size, the ideas
// still being checked, and the newest 250 observations as cards, newest at
// the bottom. Cards and ideas are keyed by id, so a capture, a merge or a
// pruning leaves the other cards (their open disclosures and previews) and
// the typed answers as they are.
//
// The list scrolls itself (the panel's own scroll view stands aside), so
// cards are built as they come into view and the scroll position is the
// list's own: it opens on the newest card, Home, End and the page keys move
// it, and a card that opens its text stays in view.
Item {
    id: activity

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // Tells the floating panel to give this content its whole height
    // instead of scrolling it.
    readonly property bool scrollsItself: true
    // The first control Tab reaches after the card's "Done"; none while
    // nothing here takes the focus.
    readonly property Item firstFocusable: cards.headerItem && cards.headerItem.ideas.visible ? cards.headerItem.ideas
        : firstCard !== null ? firstCard.firstControl : null
    // The card of the oldest listed observation, while it exists.
    property Item firstCard: null
    // Which cards show their captured text, by observation id: a card
    // scrolled far away is built again as it was left.
    property var shownTexts: ({})
    // How far one wheel notch moves the list.
    readonly property real wheelStep: 120
    // Room on the right for the scroll bar, so it never covers a card.
    readonly property real gutter: 16
    // Set once the list has been placed on its newest card.
    property bool placedAtNewest: false
    // Whether the list follows its end as cards take their heights; any
    // scrolling but the list's own placing ends it.
    property bool keepsNewest: false
    property bool placing: false

    // Where the content may scroll to, from the top of the header to the
    // end of the footer.
    function scrollBounds() {
        return { top: cards.originY, bottom: Math.max(cards.originY, cards.originY + cards.contentHeight - cards.height) }
    }
    function scrollTo(y) {
        const bounds = scrollBounds()
        cards.contentY = Math.max(bounds.top, Math.min(bounds.bottom, y))
    }
    // Shows `item` (inside the list) whole, or its top when it is taller
    // than the list.
    function reveal(item) {
        const top = item.mapToItem(cards.contentItem, 0, 0).y
        if (top < cards.contentY || item.height > cards.height)
            scrollTo(top - 16)
        else if (top + item.height > cards.contentY + cards.height)
            scrollTo(top + item.height - cards.height + 16)
    }
    function holds(item) {
        for (; item; item = item.parent) {
            if (item === cards)
                return true
        }
        return false
    }
    function placeAtNewest() {
        if (placedAtNewest || cards.height <= 0 || cards.count === 0)
            return
        placedAtNewest = true
        showNewest()
    }
    // The cards take their real heights only as they are laid out, which
    // moves the end: until the owner scrolls, the list stays at the end.
    function showNewest() {
        keepsNewest = true
        placeAtEnd()
    }
    // The last card is built first, so its height is known, then the
    // footer is brought in.
    function placeAtEnd() {
        placing = true
        if (cards.count > 0)
            cards.positionViewAtIndex(cards.count - 1, ListView.End)
        cards.positionViewAtEnd()
        placing = false
    }
    function showOldest() {
        keepsNewest = false
        cards.positionViewAtBeginning()
    }
    function pageBy(pages) {
        scrollTo(cards.contentY + pages * Math.max(40, cards.height - 48))
    }

    objectName: "activityView"

    ListView {
        id: cards

        objectName: "activityCards"
        anchors.fill: parent
        clip: true
        spacing: 16
        currentIndex: -1
        cacheBuffer: 800
        pixelAligned: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        Accessible.role: Accessible.List
        Accessible.name: "Observations"
        model: panelModel.observations

        onHeightChanged: activity.placeAtNewest()
        onContentHeightChanged: if (activity.keepsNewest && !activity.placing) activity.placeAtEnd()
        onContentYChanged: if (!activity.placing) activity.keepsNewest = false
        onCountChanged: activity.placeAtNewest()
        Component.onCompleted: activity.placeAtNewest()

        // A wheel notch moves the list a fixed distance at once, as a
        // document does, instead of starting a short flick: a long history
        // is crossed in a predictable number of notches. Touchpads move it
        // by their own pixels.
        WheelHandler {
            target: null
            onWheel: event => {
                const pixels = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * activity.wheelStep
                activity.scrollTo(cards.contentY - pixels)
            }
        }

        ScrollBar.vertical: ScrollBar {
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            Accessible.name: "Activity"
        }

        // The page keys work wherever the focus is in the panel; a text field
        // keeps Home and End for its own line.
        Shortcut {
            sequences: [StandardKey.MoveToStartOfDocument, "Home"]
            enabled: activity.visible
            onActivated: activity.showOldest()
        }
        Shortcut {
            sequences: [StandardKey.MoveToEndOfDocument, "End"]
            enabled: activity.visible
            onActivated: activity.showNewest()
        }
        Shortcut {
            sequence: StandardKey.MoveToPreviousPage
            enabled: activity.visible
            onActivated: activity.pageBy(-1)
        }
        Shortcut {
            sequence: StandardKey.MoveToNextPage
            enabled: activity.visible
            onActivated: activity.pageBy(1)
        }

        // The control that takes the focus is scrolled into view, so Tab walks
        // through every card in order.
        Connections {
            target: activity.Window.window
            function onActiveFocusItemChanged() {
                const item = activity.Window.window ? activity.Window.window.activeFocusItem : null
                if (item && item !== cards && activity.holds(item))
                    activity.reveal(item)
            }
        }

        ActivityPanelModel {
            id: panelModel

            dashboard: activity.dashboard
            sidebar: activity.sidebar
        }

        header: Column {
            readonly property Item ideas: ideasGroup

            width: cards.width - activity.gutter
            spacing: 16
            bottomPadding: 16

            Column {
                spacing: 5

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: panelModel.savedLine
                    font: Theme.font(13)
                    color: Theme.secondaryInk
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: panelModel.newestLine
                    font: Theme.font(11)
                    color: Theme.secondaryInk
                }
            }

            TavrinDisclosure {
                id: ideasGroup

                width: parent.width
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
                            width: ideasGroup.width
                            dashboard: activity.dashboard
                        }
                    }
                }
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "activityEmpty"
                width: parent.width
                wrapMode: Text.Wrap
                visible: panelModel.isEmpty
                text: panelModel.emptyLine
                font: Theme.font(13)
                color: Theme.secondaryInk
            }
        }

        delegate: ActivityCard {
            id: card

            required property int index

            width: cards.width - activity.gutter
            appModel: activity.model
            panel: panelModel
            textShown: activity.shownTexts[activityID] === true
            onTextShownChanged: {
                activity.shownTexts[activityID] = textShown
                // Once the card has its new height, as much of it is shown
                // as fits, its heading first.
                if (textShown)
                    Qt.callLater(() => {
                        if (card)
                            activity.reveal(card)
                    })
            }
            Component.onCompleted: if (index === 0) activity.firstCard = this
            onIndexChanged: if (index === 0) activity.firstCard = this
            Component.onDestruction: if (activity.firstCard === this) activity.firstCard = null
        }

        footer: Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: cards.width - activity.gutter
            topPadding: visible ? 16 : 0
            height: visible ? implicitHeight : 0
            visible: panelModel.showsLatestNote
            text: "Latest 250 observations."
            font: Theme.caption
            color: Theme.secondaryInk
        }
    }
}
