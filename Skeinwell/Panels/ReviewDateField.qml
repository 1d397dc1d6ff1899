import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A date with hour and minute, typed as "yyyy-MM-dd HH:mm". The value keeps
// its seconds until the text is changed, so the default range still holds
// the newest observation.
TextField {
    id: field

    required property string label
    required property double value
    signal edited(double value)

    readonly property string shown: Qt.formatDateTime(new Date(value), "yyyy-MM-dd HH:mm")

    implicitWidth: 170
    text: shown
    font: Theme.font(12)
    Accessible.name: label
    inputMask: "9999-99-99 99:99"

    function apply() {
        if (text === shown)
            return
        const parts = text.match(/^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})$/)
        if (!parts) {
            text = shown
            return
        }
        const date = new Date(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3]),
                              Number(parts[4]), Number(parts[5]))
        if (isNaN(date.getTime()))
            text = shown
        else
            edited(date.getTime())
    }

    onEditingFinished: apply()
    onShownChanged: text = shown
}
