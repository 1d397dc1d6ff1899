import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The built-in tagging guide: the recipe's modules in a strip, and below it
// "Start setup", one step's pager or the test card. The open page belongs
// to the workspace: the view reads it and asks for changes.
Column {
    id: view

    // The open page: -1 for none, a step's id, or one past the last step
    // for the test card.
    property int selected: -1

    signal selectRequested(int page)

    spacing: 18

    MakeTaggingPresenter {
        id: guide

        selected: view.selected < 0 ? undefined : view.selected
        onScrollRequested: (stepID) => strip.centre(stepID)
    }
    Component.onCompleted: guide.appear()

    SetupMapSurface {
        width: view.width
        height: strip.height

        Flickable {
            id: strip

            objectName: "moduleStrip"
            width: parent.width
            height: tiles.height + 20
            contentWidth: tiles.width
            contentHeight: tiles.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff; Accessible.name: "Setup steps" }

            // Centres the tile of a step, within the scroll range.
            function centre(stepID) {
                for (let i = 0; i < tileRepeater.count; ++i) {
                    const tile = tileRepeater.itemAt(i)
                    if (tile && tile.stepID === stepID)
                        reveal(tile.x + tiles.padding + tile.width / 2 - width / 2)
                }
            }
            function reveal(x) {
                const target = Math.max(0, Math.min(x, contentWidth - width))
                if (Theme.reduceMotion)
                    contentX = target
                else {
                    scroll.to = target
                    scroll.restart()
                }
            }

            NumberAnimation {
                id: scroll

                target: strip
                property: "contentX"
                duration: 300
                easing.type: Easing.InOutQuad
            }

            Row {
                id: tiles

                padding: 20
                spacing: 12

                Repeater {
                    id: tileRepeater

                    // A count, so a change of the open page updates the
                    // tiles in place instead of making them again (focus stays).
                    model: guide.tiles.length

                    delegate: Row {
                        id: entry

                        required property int index
                        readonly property var modelData: guide.tiles[index] || ({})
                        readonly property int stepID: modelData.stepID

                        spacing: 12

                        Symbol {
                            visible: entry.index > 0
                            y: 48
                            name: "arrow.right"
                            color: Theme.secondaryInk
                        }
                        TavrinPlainButton {
                            id: tile

                            objectName: "tile" + entry.stepID
                            width: 130
                            padding: 10
                            text: entry.modelData.accessibleName
                            onClicked: view.selectRequested(entry.stepID)
                            onActiveFocusChanged: if (activeFocus) strip.centre(entry.stepID)

                            contentItem: Column {
                                spacing: 10

                                Item {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 88
                                    height: 88

                                    WorkflowBrandIcon {
                                        anchors.centerIn: parent
                                        name: entry.modelData.app
                                        diameter: 80
                                    }
                                    Rectangle {
                                        objectName: "ring"
                                        anchors.centerIn: parent
                                        width: 86
                                        height: 86
                                        radius: 43
                                        color: "transparent"
                                        border.width: 2
                                        border.color: entry.modelData.ringed ? Theme.accent : Theme.outlineColor
                                        Accessible.ignored: true
                                    }
                                }
                                Text {
                                    width: 110
                                    text: entry.modelData.app
                                    font: Theme.font(11, Font.DemiBold)
                                    color: Theme.ink
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    width: 110
                                    text: entry.modelData.module
                                    font: Theme.font(10)
                                    color: Theme.ink
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    TavrinButton {
        id: startSetup
        objectName: "startSetup"
        visible: guide.below === "start"
        text: "Start setup"
        onClicked: view.selectRequested(1)
    }

    // A fresh pager, with its "Need help?" closed, for every step.
    Loader {
        id: stepPage

        readonly property int step: guide.openStep

        width: view.width
        function holdsKeyboard() {
            for (let focused = Window.activeFocusItem; focused; focused = focused.parent)
                if (focused === item)
                    return true
            return false
        }
        // The keyboard stays with the pages: on the new step when it was on
        // the old one, on "Start setup" when they close.
        onStepChanged: {
            const keyboard = holdsKeyboard()
            sourceComponent = null
            sourceComponent = step > 0 ? pagerComponent : null
            if (keyboard && item)
                item.takeKeyboard()
            else if (keyboard && startSetup.visible)
                startSetup.forceActiveFocus(Qt.TabFocusReason)
        }
        Component.onCompleted: sourceComponent = step > 0 ? pagerComponent : null
    }

    Component {
        id: pagerComponent

        SetupInstructionPager {
            width: view.width
            rows: guide.pagerRows
            closable: true
            finishTitle: guide.finishTitle
            finishable: true
            onCloseRequested: view.selectRequested(-1)
            onFinishRequested: view.selectRequested(guide.finishTarget)
            details: helpComponent
        }
    }

    Component {
        id: helpComponent

        TavrinDisclosure {
            width: parent ? parent.width : 0
            title: "Need help?"

            Column {
                topPadding: 8
                spacing: 10

                Repeater {
                    model: guide.helpRows

                    delegate: Column {
                        required property var modelData

                        width: view.width - 56
                        spacing: 4

                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            text: parent.modelData.label
                            font: Theme.font(11, Font.Medium)
                            color: Theme.ink
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            text: parent.modelData.value
                            font: Theme.font(11)
                            color: Theme.secondaryInk
                            wrapMode: Text.Wrap
                        }
                    }
                }
                GuideLinkText {
                    visible: guide.helpLink !== undefined
                    width: view.width - 56
                    link: guide.helpLink !== undefined ? guide.helpLink : ({})
                    title: "Make's instructions \u2197"
                    font: Theme.font(11)
                }
            }
        }
    }

    SetupInstructionSurface {
        objectName: "testCard"
        visible: guide.below === "test"
        width: view.width
        closable: true
        onCloseRequested: view.selectRequested(-1)

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width - 32
            text: "Try it with one contact"
            font: Theme.font(16, Font.DemiBold)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: guide.testText
            font: Theme.font(13)
            color: Theme.ink
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 13 * 1.25 + 5
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: "If they're right, save and switch the scenario on in Make when you're ready."
            font: Theme.font(13)
            color: Theme.secondaryInk
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 13 * 1.25 + 5
        }
        TavrinDisclosure {
            width: parent.width
            title: "More checks, if you need them"

            Column {
                spacing: 0

                Repeater {
                    model: guide.extraChecks

                    delegate: Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        required property string modelData

                        width: view.width - 40
                        topPadding: 8
                        text: modelData
                        font: Theme.font(11)
                        color: Theme.secondaryInk
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        TavrinButton {
            text: "It worked \u2014 finish"
            onClicked: view.selectRequested(-1)
        }
    }
}
