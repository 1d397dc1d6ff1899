import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The account popover's content: the signed-in account, the code sent by
// e-mail, or the address to send it to. Each action is the model's sign-in
// operation; its failures come back as `signinError`.
ColumnLayout {
    id: account

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    readonly property bool showsSignedIn: model.signedIn && model.aiIsReady
    readonly property bool showsCode: !showsSignedIn && model.signinChallenge !== ""

    spacing: 12

    AccountPanelPresenter {
        id: presenter
        model: account.model
        sidebar: account.sidebar
    }
    // The countdown runs only while the code block shows.
    Timer {
        interval: 1000
        repeat: true
        running: account.showsCode
        onTriggered: presenter.refresh()
    }

    RowLayout {
        spacing: 8
        Symbol {
            name: "person.crop.circle"
            pixelSize: 14
            color: Theme.ink
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Your account"
            font: Theme.headline
            color: Theme.ink
        }
    }

    RowLayout {
        visible: account.showsSignedIn
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: account.model.signedInEmail
            font: Theme.font(12)
            color: Theme.secondaryInk
        }
        Item { Layout.fillWidth: true }
        TavrinButton {
            text: "Sign out"
            enabled: !account.model.signinBusy
            onClicked: account.model.signOut()
        }
    }

    ColumnLayout {
        visible: account.showsCode
        spacing: 12
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Enter the code sent to " + account.model.signinEmail + "."
            font: Theme.font(12)
            color: Theme.secondaryInk
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            TextField {
                id: codeField
                placeholderText: "Six-digit code"
                Accessible.name: placeholderText
                Layout.maximumWidth: 180
                Layout.fillWidth: true
                enabled: !account.model.signinBusy
                text: account.model.signinCode
                onTextEdited: {
                    account.model.signinCode = text
                    presenter.filterCode()
                    if (text !== account.model.signinCode)
                        text = account.model.signinCode
                }
                // Return signs in even while the button is disabled.
                onAccepted: account.model.finishSignin()
            }
            TavrinButton {
                text: account.model.signinBusy ? "Signing in\u2026" : "Sign in"
                enabled: !account.model.signinBusy && account.model.signinCode.length === 6
                onClicked: account.model.finishSignin()
            }
        }
        RowLayout {
            spacing: 14
            TavrinPlainButton {
                text: presenter.resendLabel
                font: Theme.font(11)
                enabled: !presenter.resendWaiting && !account.model.signinBusy
                onClicked: account.model.requestSigninCode()
            }
            TavrinPlainButton {
                text: "Use another email"
                font: Theme.font(11)
                enabled: !account.model.signinBusy
                onClicked: account.model.changeSigninEmail()
            }
        }
    }

    RowLayout {
        visible: !account.showsSignedIn && !account.showsCode
        TextField {
            placeholderText: "Email address"
            Accessible.name: placeholderText
            Layout.fillWidth: true
            enabled: !account.model.signinBusy
            text: account.model.signinEmail
            onTextEdited: account.model.signinEmail = text
            onAccepted: account.model.requestSigninCode()
        }
        TavrinButton {
            text: account.model.signinBusy ? "Sending\u2026" : "Send code"
            enabled: !account.model.signinBusy && account.model.signinEmail.trim() !== ""
            onClicked: account.model.requestSigninCode()
        }
    }

    // Shown at once, since an unreachable service answers only when the
    // request times out.
    ProgressNote {
        objectName: "signinProgress"
        visible: account.model.signinBusy
        Layout.fillWidth: true
        text: account.showsSignedIn ? "Signing out\u2026"
            : account.showsCode ? "Signing in\u2026" : "Sending the code\u2026"
    }

    Text {
        objectName: "signinError"
        visible: account.model.signinError !== ""
        text: account.model.signinError
        font: Theme.font(12)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
