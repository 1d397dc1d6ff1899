import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The floating panel named by `dashboard.utility`, over a dimmed dashboard.
// The card is dragged by its title row and stays inside the area with a
// margin; where each panel was left is kept by the dashboard. A click on
// the dimmed area, "Done" or Escape closes it.
//
// The overlay itself is the fixed layer drags are measured in: the
// translation is the pointer's scene position minus where it was pressed,
// never a position inside the moving card.
FocusScope {
    id: overlay

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // The panel's contents, one slot per panel, given by the dashboard;
    // an empty slot leaves the card empty.
    property Component activityContent: null
    property Component settingsContent: null
    property Component diagnosticsContent: null

    readonly property string panel: dashboard.utility
    readonly property size area: Qt.size(width, height)
    readonly property size cardSize: dashboard.utilityCardSize(area)
    readonly property point shownOffset: {
        // Read for the binding: the offset follows the drag and the stored
        // positions.
        dashboard.utilityDrag;
        dashboard.utilityPositionsRevision;
        return dashboard.utilityShownOffset(panel, area);
    }

    focus: true
    // Opening moves the keyboard into the card, "Done" first.
    Component.onCompleted: done.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        Accessible.ignored: true

        MouseArea {
            anchors.fill: parent
            onClicked: overlay.dashboard.closePanel()
        }
    }

    // The card's shadow (black 20 %, radius 16, 8 down), a nine-patch drawn
    // once in C++: the software renderer has no shader effects.
    BorderImage {
        x: card.x - 16
        y: card.y - 16 + 8
        width: card.width + 32
        height: card.height + 32
        source: "image://cardshadow/card"
        border { left: 30; right: 30; top: 30; bottom: 30 }
        Accessible.ignored: true
    }

    FocusScope {
        id: card

        objectName: "utilityCard"
        x: (overlay.width - width) / 2 + overlay.shownOffset.x
        y: (overlay.height - height) / 2 + overlay.shownOffset.y
        width: overlay.cardSize.width
        height: overlay.cardSize.height
        focus: true
        Accessible.role: Accessible.Grouping
        Accessible.name: overlay.panel

        // Clicks on the card never reach the dimmed area.
        MouseArea {
            objectName: "utilityCardBackground"
            anchors.fill: parent
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.observeSurface
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                // The handle fills the row's height; the row itself stays 36.
                Layout.fillHeight: false
                Layout.margins: 20
                Layout.preferredHeight: 36

                Item {
                    id: handle

                    objectName: "utilityDragHandle"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.panel
                        font: Theme.font(16, Font.Medium)
                        color: Theme.ink
                    }
                    HoverHandler { id: handleHover }
                    ToolTip.visible: handleHover.hovered && !drag.active
                    ToolTip.text: "Drag to move"
                    ToolTip.delay: 600

                    DragHandler {
                        id: drag

                        // Scene positions do not move with the card.
                        property size moved: Qt.size(0, 0)
                        // From the moment the drag takes the pointer until
                        // it ends or is cancelled, whichever is told first.
                        property bool dragging: false

                        target: null
                        dragThreshold: 3
                        onCentroidChanged: {
                            if (!active)
                                return
                            moved = Qt.size(centroid.scenePosition.x - centroid.scenePressPosition.x,
                                centroid.scenePosition.y - centroid.scenePressPosition.y)
                            overlay.dashboard.utilityDrag = moved
                        }
                        onActiveChanged: {
                            if (active) {
                                moved = Qt.size(0, 0)
                                dragging = true
                            }
                        }
                        // The handler turns inactive before it says why, so
                        // the grab decides: given up when the pointer lets
                        // go, the drag ended and the card stays where it was
                        // last shown; taken away (a cancelled touch, another
                        // item taking the pointer), the drag is cancelled and
                        // the card goes back to where it was. Each drag
                        // then hears of the other transition too: only the
                        // first one counts.
                        onGrabChanged: transition => {
                            if (!dragging)
                                return
                            if (transition === PointerDevice.UngrabExclusive) {
                                dragging = false
                                overlay.dashboard.endUtilityDrag(overlay.panel, overlay.area, moved)
                            } else if (transition === PointerDevice.CancelGrabExclusive) {
                                dragging = false
                                overlay.dashboard.utilityDrag = Qt.size(0, 0)
                            }
                        }
                    }
                }
                TavrinButton {
                    id: done

                    text: "Done"
                    focus: true
                    onClicked: overlay.dashboard.closePanel()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.outlineColor
            }
            ScrollView {
                id: scroller

                // Content that scrolls itself (`scrollsItself`, a long list
                // built as it comes into view) gets the whole height, and its
                // own scroll bar sits where this one would.
                readonly property bool contentScrolls: content.item !== null && content.item.scrollsItself === true

                Layout.fillWidth: true
                Layout.fillHeight: true
                padding: 24
                rightPadding: contentScrolls ? 8 : 24
                clip: true
                ScrollBar.vertical.policy: contentScrolls || ScrollBar.vertical.size >= 1 ? ScrollBar.AlwaysOff : ScrollBar.AlwaysOn
                ScrollBar.vertical.Accessible.name: overlay.panel
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                contentWidth: availableWidth
                contentHeight: contentScrolls ? availableHeight : (content.item ? content.item.implicitHeight : 0)
                // Tab brings each control into view; the page keys work from
                // anywhere in the card, "Done" included.
                KeyboardScroll {
                    flickable: scroller.contentItem
                    keys: card
                }
                // Nothing to scroll here then: the wheel goes to the content.
                Binding {
                    target: scroller.contentItem
                    property: "interactive"
                    value: !scroller.contentScrolls
                }

                // Created anew each time the panel opens or changes.
                Loader {
                    id: content

                    // The control Tab reaches first after "Done", when the
                    // content names one (`firstFocusable`); else Tab takes
                    // the content's controls in the order they are laid out.
                    readonly property Item firstFocusable: item && item.firstFocusable ? item.firstFocusable : null

                    objectName: "utilityContent"
                    width: parent ? parent.width : 0
                    height: scroller.contentScrolls ? scroller.availableHeight : (item ? item.implicitHeight : 0)
                    sourceComponent: overlay.panel === "Activity" ? overlay.activityContent
                        : overlay.panel === "Settings" ? overlay.settingsContent
                        : overlay.panel === "Diagnostics" ? overlay.diagnosticsContent : null
                }
            }
        }

        // The outline, drawn over the content inside the edge, takes no clicks.
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineColor
        }

        // Tab goes from "Done" through the content as it is laid out and
        // back to "Done"; the dimmed columns are never reached.
        TabCycle {
            scope: card
            head: done
            entry: content.firstFocusable
        }
    }

    // A window shortcut: a modal sheet or dialog above the card takes
    // Escape for itself first, and a window of its own is another window.
    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: overlay.dashboard.closePanel()
    }
}
