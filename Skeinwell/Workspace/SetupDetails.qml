import QtQuick
import Skeinwell

// What the owner does next to build the automation, inside the expanded
// automation: confirm a detail first, follow the built-in tagging guide,
// or get the researched guide; each with the evidence under "More info".
Column {
    id: details

    required property WorkflowWorkspacePresenter presenter

    spacing: 24

    SetupDetailsPresenter {
        id: setup

        workspace: details.presenter
    }

    Component {
        id: moreInfo

        SetupMoreInfo {
            width: details.width
            store: setup
            onClarifyRequested: setup.clarify()
        }
    }
    // "More info" of the clarification and of the tagging guide; the
    // researched guide shows the same evidence under its own.
    Component {
        id: moreInfoDisclosure

        TavrinDisclosure {
            width: details.width
            title: "More info"
            expanded: setup.isOpen("moreInfo")
            onExpandedChanged: setup.setOpen("moreInfo", expanded)

            Item {
                implicitHeight: moreInfoLoader.implicitHeight + 8

                Loader {
                    id: moreInfoLoader

                    y: 8
                    width: details.width
                    sourceComponent: moreInfo
                }
            }
        }
    }

    // A detail to confirm first.
    Text {
        visible: setup.setupCase === "clarification"
        width: details.width
        text: "One detail to confirm first"
        font: Theme.font(15, Font.Bold)
        color: Theme.ink
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: setup.setupCase === "clarification"
        width: details.width
        text: setup.question
        font: Theme.font(13)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
    }
    TavrinButton {
        objectName: "clarify"
        visible: setup.setupCase === "clarification"
        text: "Clarify this session"
        enabled: !setup.isDemo
        onClicked: setup.clarify()
    }
    Loader {
        active: setup.setupCase === "clarification"
        visible: active
        width: details.width
        sourceComponent: moreInfoDisclosure
    }

    // The built-in tagging guide.
    Column {
        visible: setup.setupCase === "tagging"
        width: details.width
        spacing: 20

        Text {
            text: "Build this in Make"
            font: Theme.font(23, Font.DemiBold)
            color: Theme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Loader {
            active: setup.setupCase === "tagging"
            width: details.width
            sourceComponent: MakeTaggingSetupView {
                width: details.width
                selected: details.presenter.selectedSetupModule
                onSelectRequested: (page) => details.presenter.selectedSetupModule = page
            }
        }
        Loader {
            active: setup.setupCase === "tagging"
            width: details.width
            sourceComponent: moreInfoDisclosure
        }
    }

    // The researched guide, with its own state for this workspace.
    Loader {
        objectName: "researchedGuide"
        active: setup.setupCase === "researched"
        visible: active
        width: details.width
        sourceComponent: ResearchedSetupView {
            width: details.width
            guide: guideState
            evidence: moreInfo

            ResearchedSetupPresenter { id: guideState }

            // The workflow's inputs and research, then the first appearance.
            Component.onCompleted: setup.prepareGuide(guideState)
        }
    }
}
