import QtQuick
import Skeinwell

// A section of the setup details whose open state the workspace keeps, so
// it survives its parent closing and the expanded automation being left.
SetupInfoSection {
    id: section

    required property SetupDetailsPresenter store
    required property string path

    objectName: "section:" + path
    expanded: store.isOpen(path)
    onExpandedChanged: store.setOpen(path, expanded)
}
