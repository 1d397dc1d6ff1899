import QtQuick
import Skeinwell

// The right-hand side of the dashboard: the workflow list beside the
// chosen workflow's workspace, on the grouped surface.
GroupedWorkspace {
    id: area

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // While a panel covers the dashboard: hidden from accessibility.
    property bool inert: false
}
