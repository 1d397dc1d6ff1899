import QtQuick
import Skeinwell

// The account popover's content: sign-in and the signed-in account.
Column {
    id: account

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    spacing: 12

    Text {
        text: "Account"
        font: Theme.headline
        color: Theme.ink
    }
}
