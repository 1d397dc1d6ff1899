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
        const year = Number(parts[1])
        const month = Number(parts[2]) - 1
        const day = Number(parts[3])
        const hour = Number(parts[4])
        const minute = Number(parts[5])
        const date = new Date(year, month, day, hour, minute)
        // Date rolls an impossible date over ("31 February" becomes 3 March,
        // "24:00" the next day): a date that does not read back as typed is
        // refused, and the previous value stays.
        if (isNaN(date.getTime()) || date.getFullYear() !== year || date.getMonth() !== month
                || date.getDate() !== day || date.getHours() !== hour || date.getMinutes() !== minute)
            text = shown
        else
            edited(date.getTime())
    }

    onEditingFinished: apply()
    onShownChanged: text = shown
}
