import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The one main window: the menu bar ("Tavrin" and "Edit") over the
// dashboard. The content area under the menu bar starts at 1180 × 760 and
// never gets smaller than 1040 × 620.
ApplicationWindow {
    id: window

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // The application delegate: opens Settings and quits.
    required property QtObject shell

    readonly property int menuBarHeight: menuBar ? menuBar.implicitHeight : 0

    title: "Tavrin"
    color: Theme.canvas
    width: 1180
    height: 760 + menuBarHeight
    minimumWidth: 1040
    minimumHeight: 620 + menuBarHeight
    font.family: Theme.fontFamily
    font.pixelSize: 13
    palette {
        window: Theme.canvas
        windowText: Theme.ink
        base: Theme.cardSurface
        alternateBase: Theme.secondarySurface
        text: Theme.ink
        button: Theme.cardSurface
        buttonText: Theme.ink
        brightText: Theme.accentHover
        highlight: Theme.accent
        highlightedText: Theme.canvas
        light: Theme.cardSurface
        midlight: Theme.outlineColor
        mid: Theme.outlineColor
        dark: Theme.canvas
        shadow: "black"
        toolTipBase: Theme.cardSurface
        toolTipText: Theme.ink
        placeholderText: Theme.secondaryInk
        link: Theme.accent
    }

    menuBar: MainMenuBar {
        shell: window.shell
        window: window
    }

    DashboardView {
        anchors.fill: parent
        model: window.model
        dashboard: window.dashboard
        sidebar: window.sidebar
    }
}
