import QtQuick
import Skeinwell

// The evidence and notes behind a suggestion: what was observed, setup
// notes, the supporting observations, how times are estimated and the
// stage diagnostics. Every section keeps its open state in `store`, and
// builds its content only while open.
Column {
    id: info

    required property SetupDetailsPresenter store
    // Clears the way back and asks for a review of the observations.
    signal clarifyRequested()

    spacing: 8

    KeptSection {
        width: info.width
        store: info.store
        path: "observed"
        title: "Observed work"

        Column {
            spacing: 8

            Repeater {
                model: info.store.observedWork

                delegate: DetailsText {
                    required property string modelData

                    width: info.width - 16
                    text: modelData
                }
            }
            KeptSection {
                visible: info.store.appsInvolved.length > 0
                width: info.width - 16
                store: info.store
                path: "observed/apps"
                title: "Apps involved"

                DetailsRelations {
                    textWidth: info.width - 16
                    rows: info.store.appsInvolved
                    note: "These roles are based on visible work. They don't prove an update was completed."
                }
            }
        }
    }
    KeptSection {
        width: info.width
        store: info.store
        path: "notes"
        title: "Setup notes"

        Column {
            spacing: 8

            Column {
                spacing: 16

                Repeater {
                    model: info.store.setupReference

                    delegate: Loader {
                        id: note

                        required property var modelData

                        width: info.width - 16
                        sourceComponent: note.modelData.kind === "hint" ? hintNote
                            : note.modelData.kind === "link" ? linkNote : textNote

                        Component {
                            id: textNote

                            DetailsText { width: info.width - 16; text: note.modelData.text }
                        }
                        Component {
                            id: linkNote

                            GuideLinkText {
                                link: ({ "opens": true, "address": note.modelData.address, "host": "" })
                                title: note.modelData.title
                            }
                        }
                        Component {
                            id: hintNote

                            ModuleHint {
                                width: info.width - 16
                                app: note.modelData.app
                                module: note.modelData.module
                                text: note.modelData.text
                                address: note.modelData.address
                            }
                        }
                    }
                }
            }
            DetailsText {
                width: info.width - 16
                visible: info.store.hasHypothesis
                text: info.store.benefit
            }
            KeptSection {
                visible: info.store.assumptions.length > 0
                width: info.width - 16
                store: info.store
                path: "notes/confirm"
                title: "Things to confirm"

                Column {
                    Repeater {
                        model: info.store.assumptions

                        delegate: DetailsText {
                            required property string modelData

                            width: info.width - 16
                            text: modelData
                        }
                    }
                }
            }
            KeptSection {
                visible: info.store.feasibilityChecks.length > 0
                width: info.width - 16
                store: info.store
                path: "notes/checks"
                title: "Checks before switching on"

                Column {
                    Repeater {
                        model: info.store.feasibilityChecks

                        delegate: DetailsText {
                            required property string modelData

                            width: info.width - 16
                            text: modelData
                        }
                    }
                }
            }
            KeptSection {
                visible: info.store.fieldsAndRules.length > 0
                width: info.width - 16
                store: info.store
                path: "notes/fields"
                title: "Fields and rules"

                DetailsRelations {
                    textWidth: info.width - 16
                    rows: info.store.fieldsAndRules
                    note: "These values appeared on screen. Their connection still needs checking."
                }
            }
            KeptSection {
                width: info.width - 16
                store: info.store
                path: "notes/earlier"
                title: "Earlier suggestion"

                Column {
                    spacing: 8

                    DetailsText {
                        width: info.width - 16
                        visible: text !== ""
                        text: info.store.question
                    }
                    TavrinButton {
                        visible: info.store.needsClarification
                        text: "Clarify this session"
                        enabled: !info.store.isDemo
                        onClicked: info.clarifyRequested()
                    }
                    DetailsText {
                        width: info.width - 16
                        visible: !info.store.needsClarification
                        text: "Trigger: " + info.store.trigger
                        font: Theme.font(12, Font.Medium)
                    }
                    Repeater {
                        model: info.store.needsClarification ? [] : info.store.numberedSteps

                        delegate: DetailsText {
                            required property string modelData

                            width: info.width - 16
                            text: modelData
                        }
                    }
                    DetailsText {
                        width: info.width - 16
                        visible: !info.store.needsClarification
                        text: info.store.caveat
                    }
                }
            }
        }
    }
    KeptSection {
        width: info.width
        store: info.store
        path: "evidence"
        title: info.store.evidenceTitle

        Column {
            spacing: 8

            DetailsText { width: info.width - 16; text: "These are recorded screens, not a count of completed tasks." }
            Repeater {
                // Built only now that the section is open.
                model: info.store.evidence()

                delegate: Column {
                    required property var modelData

                    spacing: 4

                    DetailsText {
                        width: info.width - 16
                        text: parent.modelData.heading
                        font: Theme.font(12, Font.Medium)
                        color: Theme.ink
                    }
                    DetailsText { width: info.width - 16; text: parent.modelData.title }
                    DetailsText { width: info.width - 16; text: parent.modelData.text }
                }
            }
        }
    }
    KeptSection {
        visible: info.store.showsTime
        width: info.width
        store: info.store
        path: "time"
        title: "How time is estimated"

        Column {
            spacing: 8

            DetailsText { width: info.width - 16; text: "Observed time adds up the recorded periods linked to this workflow. Other apps and long gaps are left out. It may cover several records." }
            DetailsText { width: info.width - 16; text: "Estimated time is for one automation run. It uses the proposed steps, allowing more time for AI and files. It leaves out setup, scheduling delays, retries and waiting for someone." }
            DetailsText { width: info.width - 16; text: "These aren't exact timings or a like-for-like saving for the whole session." }
        }
    }
    KeptSection {
        visible: info.store.showsTechnicalDetails
        width: info.width
        store: info.store
        path: "technical"
        title: "Technical details"

        SuggestionDiagnostics {
            width: info.width - 16
            compact: true
            diagnostics: info.store.diagnostics
        }
    }
}
