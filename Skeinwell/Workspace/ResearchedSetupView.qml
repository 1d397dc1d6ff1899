import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The researched guide of one workflow: its preparation (the question, the
// blocker, or a way to try again) or, once ready, the module map with its
// step-by-step pages; the progress of research, its error, and "More info".
Column {
    id: view

    // The guide's state and its one research task, made by the host with
    // the workflow's inputs; the host also tells it when it first appears.
    required property ResearchedSetupPresenter guide
    // The host's view of the evidence, shown under "More info".
    property Component evidence: null

    spacing: 18

    // An edge of the module map that fades into the card, solid at the
    // edge itself; it keeps clear of the card's rounded corners and of the
    // scroll bar.
    component MapEdgeFade: Rectangle {
        property bool fromLeft: false

        width: 56
        Accessible.ignored: true
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Qt.rgba(Theme.cardSurface.r, Theme.cardSurface.g, Theme.cardSurface.b, fromLeft ? 1 : 0)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(Theme.cardSurface.r, Theme.cardSurface.g, Theme.cardSurface.b, fromLeft ? 0 : 1)
            }
        }
    }

    // Ready: the title.
    Text {
        objectName: "guideTitle"
        visible: view.guide.area === "ready"
        width: view.width
        text: view.guide.title
        font: Theme.font(23, Font.DemiBold)
        color: Theme.ink
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        objectName: "introduction"
        visible: view.guide.area === "ready" && view.guide.selected < 0 && text !== ""
        width: Math.min(620, view.width)
        text: view.guide.introduction
        font: Theme.font(13)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 13 * 1.25 + 5
    }
    SetupMapSurface {
        visible: view.guide.area === "ready"
        width: view.width
        height: visible ? map.height : 0

        Flickable {
            id: map

            objectName: "moduleMap"
            width: parent.width
            height: nodes.height + 20
            contentWidth: nodes.width
            contentHeight: nodes.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff; Accessible.name: "Workflow map" }

            // Centres the map item with this identity, within the scroll range.
            function centre(identity) {
                for (let i = 0; i < nodeRepeater.count; ++i) {
                    const entry = nodeRepeater.itemAt(i)
                    if (!entry)
                        continue
                    const item = entry.itemWithIdentity(identity)
                    if (item) {
                        const point = item.mapToItem(nodes, 0, 0)
                        reveal(point.x + item.width / 2 - width / 2)
                        return
                    }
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

                target: map
                property: "contentX"
                duration: 300
                easing.type: Easing.InOutQuad
            }
            Connections {
                target: view.guide

                function onScrollRequested(identity) { map.centre(identity) }
            }

            Row {
                id: nodes

                padding: 20
                spacing: 12

                Repeater {
                    id: nodeRepeater

                    // A count, so a change of the open page updates the
                    // items in place instead of making them again (focus stays).
                    model: view.guide.mapNodes.length

                    delegate: Row {
                        id: entry

                        required property int index
                        readonly property var modelData: view.guide.mapNodes[index] || ({})

                        function itemWithIdentity(identity) {
                            if (entry.modelData.target === identity && entry.modelData.target >= 0)
                                return node
                            if (entry.modelData.filter === identity && entry.modelData.filter >= 0)
                                return filter
                            return null
                        }

                        spacing: 12

                        Column {
                            visible: entry.index > 0
                            topPadding: 26
                            spacing: 6

                            TavrinPlainButton {
                                id: filter

                                objectName: "filter" + entry.modelData.filter
                                visible: entry.modelData.filter >= 0
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Filter"
                                onClicked: view.guide.select(entry.modelData.filter)
                                onActiveFocusChanged: if (activeFocus) map.centre(entry.modelData.filter)

                                contentItem: Row {
                                    padding: 8
                                    spacing: 4

                                    Symbol {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "line.3.horizontal.decrease"
                                        pixelSize: 11
                                        color: entry.modelData.filterOpen ? Theme.accent : Theme.secondaryInk
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Filter"
                                        font: Theme.font(11, Font.Medium)
                                        color: entry.modelData.filterOpen ? Theme.accent : Theme.secondaryInk
                                    }
                                }
                                background: Rectangle {
                                    radius: height / 2
                                    color: entry.modelData.filterOpen
                                        ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                                        : Theme.cardSurface
                                    FocusRing { control: filter; cornerRadius: height / 2 }
                                }
                            }
                            Symbol {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "arrow.right"
                                color: Theme.secondaryInk
                            }
                        }
                        TavrinPlainButton {
                            id: node

                            objectName: "node" + entry.index
                            width: 156
                            text: entry.modelData.app + ", " + entry.modelData.action
                            ToolTip.visible: hovered && actionText.truncated
                            ToolTip.text: entry.modelData.action
                            ToolTip.delay: 600
                            onClicked: view.guide.select(entry.modelData.target)
                            onActiveFocusChanged: if (activeFocus && entry.modelData.target >= 0) map.centre(entry.modelData.target)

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
                                    width: 156
                                    text: entry.modelData.app
                                    font: Theme.font(12, Font.DemiBold)
                                    color: Theme.ink
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                }
                                Text {
                                    id: actionText

                                    width: 156
                                    text: entry.modelData.action
                                    font: Theme.font(11)
                                    color: Theme.ink
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: 11 * 1.25 + 3
                                }
                            }
                        }
                    }
                }
            }
        }
        // Where the map goes on beyond the card, that edge fades out, so a
        // module cut by the edge reads as more to scroll to.
        MapEdgeFade {
            objectName: "mapFadeLeft"
            y: 14
            height: map.height - 28
            fromLeft: true
            visible: map.contentX > 1
        }
        MapEdgeFade {
            objectName: "mapFadeRight"
            x: map.width - width
            y: 14
            height: map.height - 28
            visible: map.contentX < map.contentWidth - map.width - 1
        }
    }
    // The page area: a fresh pager for every open page.
    Loader {
        id: pageArea

        readonly property int page: view.guide.selected

        visible: view.guide.area === "ready"
        width: view.width
        // The keyboard stays with the pages: on the new page when it was on
        // the old one, on "Start setup" when they close.
        function holdsKeyboard() {
            for (let focused = Window.activeFocusItem; focused; focused = focused.parent)
                if (focused === item)
                    return true
            return false
        }
        onPageChanged: {
            const keyboard = holdsKeyboard()
            sourceComponent = null
            sourceComponent = pageComponent
            if (keyboard)
                item.takeKeyboard()
        }
        Component.onCompleted: sourceComponent = pageComponent
    }
    Component {
        id: pageComponent

        Item {
            width: view.width
            implicitHeight: view.guide.pageKind === "none" ? start.implicitHeight : pager.implicitHeight

            function takeKeyboard() {
                if (pager.visible)
                    pager.takeKeyboard()
                else
                    start.forceActiveFocus(Qt.TabFocusReason)
            }

            TavrinButton {
                id: start

                objectName: "startSetup"
                visible: view.guide.pageKind === "none"
                text: "Start setup"
                onClicked: view.guide.select(0)
            }
            SetupInstructionPager {
                id: pager

                visible: view.guide.pageKind !== "none"
                width: view.width
                rows: view.guide.pageRows
                instructionLines: view.guide.pageLines
                closable: true
                finishTitle: view.guide.finishTitle
                finishable: true
                backable: view.guide.selected > 0
                details: view.guide.pageKind === "section" ? moduleDetailsComponent : null
                onCloseRequested: view.guide.closePages()
                onFinishRequested: view.guide.finishPage()
                onBackRequested: view.guide.openPreviousPage()
            }
        }
    }
    Component {
        id: moduleDetailsComponent

        TavrinDisclosure {
            width: parent ? parent.width : 0
            title: "Module details"

            Column {
                readonly property var details: view.guide.moduleDetails

                width: view.width - 40
                topPadding: 8
                spacing: 10

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: text !== ""
                    width: parent.width
                    text: parent.details ? parent.details.uses : ""
                    font: Theme.font(12)
                    color: Theme.secondaryInk
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 12 * 1.25 + 4
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: text !== ""
                    width: parent.width
                    text: parent.details ? parent.details.provides : ""
                    font: Theme.font(12)
                    color: Theme.secondaryInk
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 12 * 1.25 + 4
                }
                Repeater {
                    model: parent.details ? parent.details.links : []

                    delegate: GuideLinkText {
                        required property var modelData

                        width: view.width - 40
                        link: modelData
                        title: modelData.host !== "" ? modelData.host : "Official instructions"
                    }
                }
            }
        }
    }

    // Preparation: the workflow's title, then the question, the blocker or
    // a way to try again.
    Text {
        visible: view.guide.area !== "ready"
        width: view.width
        text: view.guide.itemTitle
        font: Theme.font(23, Font.DemiBold)
        color: Theme.ink
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Column {
        objectName: "questionBlock"
        visible: view.guide.area === "question"
        width: view.width
        spacing: 12

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: view.guide.question
            font: Theme.font(14, Font.Medium)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        TavrinPlainButton {
            visible: view.guide.savedGuideReady
            text: "Show saved guide"
            font: Theme.font(12)
            foreground: Theme.accent
            Accessible.role: Accessible.Link
            onClicked: view.guide.showSavedGuide()
        }
        TextField {
            id: answerField

            objectName: "answerField"
            width: Math.min(parent.width, 520)
            placeholderText: "Your answer"
            text: view.guide.answer
            font: Theme.font(13)
            color: Theme.ink
            placeholderTextColor: Theme.secondaryInk
            Accessible.name: "Your answer"
            onTextEdited: view.guide.answer = text
            background: Rectangle {
                radius: 6
                color: Theme.secondarySurface
                border.width: 1
                border.color: answerField.activeFocus ? Theme.accent : Theme.outlineColor
            }
        }
        TavrinButton {
            objectName: "remember"
            text: "Remember and continue"
            enabled: view.guide.canRemember
            onClicked: view.guide.remember()
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: "Saved in Business knowledge. You can edit or remove it in Settings."
            font: Theme.font(11)
            color: Theme.secondaryInk
            wrapMode: Text.Wrap
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: view.guide.area === "blocked"
        width: view.width
        text: "Tavrin hasn't found a complete build guide for this workflow yet."
        font: Theme.font(13)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
    }
    TavrinDisclosure {
        visible: view.guide.area === "blocked"
        width: view.width
        title: "What needs checking"

        Column {
            width: view.width
            topPadding: 8
            spacing: 10

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: view.guide.blocker
                font: Theme.font(11)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
            }
            TavrinButton {
                text: "Check again"
                enabled: view.guide.canResearch
                onClicked: view.guide.research(true)
            }
        }
    }
    TavrinButton {
        objectName: "tryAgain"
        visible: view.guide.showsTryAgain
        text: "Try again"
        enabled: view.guide.canResearch
        onClicked: view.guide.research(true)
    }
    TavrinDisclosure {
        visible: view.guide.area !== "ready"
        width: view.width
        title: "What gets shared?"

        Column {
            width: view.width
            topPadding: 8
            spacing: 8

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: Theme.includedAIRelease
                    ? "Sends this workflow description through Tavrin\u2019s AI service to OpenAI and searches official tool documentation."
                    : "Uses your OpenAI API key and selected model. Sends the workflow description below, without the recording or screenshots. Searches official tool documentation. API and search charges apply."
                font: Theme.font(11)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
            }
            TextEdit {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: view.guide.brief()
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Theme.font(11)
                color: Theme.secondaryInk
                selectionColor: Theme.outlineColor
                selectedTextColor: Theme.ink
            }
        }
    }

    // The progress row while research runs.
    Row {
        objectName: "progressRow"
        visible: view.guide.running
        spacing: 8

        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            running: view.guide.running
            Accessible.ignored: true
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.verticalCenter: parent.verticalCenter
            text: "Checking the setup\u2026"
            font: Theme.font(12)
            color: Theme.secondaryInk
        }
        TavrinButton {
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            font: Theme.font(12)
            onClicked: view.guide.cancel()
        }
    }
    // The last failure, its check code behind "Technical details".
    Column {
        objectName: "errorBlock"
        visible: view.guide.hasError
        width: view.width
        spacing: 4

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: view.guide.errorText
            font: Theme.font(12)
            color: Theme.secondaryInk
            wrapMode: Text.Wrap
        }
        TavrinDisclosure {
            visible: view.guide.errorDetails !== ""
            width: parent.width
            title: "Technical details"

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: view.width
                text: view.guide.errorDetails
                font: Theme.font(11)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
            }
        }
    }
    TavrinDisclosure {
        objectName: "moreInfo"
        width: view.width
        title: "More info"

        Column {
            width: view.width
            topPadding: 8
            spacing: 8

            SetupInfoSection {
                visible: view.guide.area === "ready"
                width: parent.width
                title: "About the guide"

                Column {
                    spacing: 6

                    Repeater {
                        model: view.guide.aboutLines

                        delegate: Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            required property string modelData

                            width: view.width - 16
                            text: modelData
                            font: Theme.font(12)
                            color: Theme.secondaryInk
                            wrapMode: Text.Wrap
                        }
                    }
                    TavrinButton {
                        text: "Refresh guide"
                        enabled: view.guide.canResearch
                        onClicked: view.guide.research(true)
                    }
                }
            }
            Loader {
                width: parent.width
                active: view.evidence !== null
                sourceComponent: view.evidence
            }
        }
    }
}
