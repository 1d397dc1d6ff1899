import QtQuick
import Skeinwell

// A card naming one module of the automation platform: the app's icon and
// name over the module, what to watch for, and the module's reference.
Rectangle {
    id: hint

    property string app
    property string module
    property string text
    property string address

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Theme.cardSurface

    Column {
        id: column

        x: 16
        y: 16
        width: hint.width - 32
        spacing: 10

        Row {
            spacing: 10

            BrandAppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: hint.app
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: hint.app
                    font: Theme.font(12)
                    color: Theme.secondaryInk
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: hint.module
                    font: Theme.font(12, Font.DemiBold)
                    color: Theme.ink
                }
            }
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: column.width
            text: hint.text
            font: Theme.font(12)
            color: Theme.secondaryInk
            wrapMode: Text.Wrap
        }
        GuideLinkText {
            link: ({ "opens": true, "address": hint.address, "host": "" })
            title: "Module reference \u2197"
        }
    }
}
