// accessible-names PID
//
// Prints the role and name of every showing element in the accessibility
// tree of the application with process id PID, one "role<TAB>name" line
// each, as a screen reader would find them. Exit status 1 when no
// application of that process is on the accessibility bus.

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void printShowingElements(AtspiAccessible* element, int depth)
{
    if (element == nullptr || depth > 64)
        return;
    AtspiStateSet* states = atspi_accessible_get_state_set(element);
    const bool showing = states == nullptr || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states != nullptr)
        g_object_unref(states);
    if (!showing)
        return;
    gchar* role = atspi_accessible_get_role_name(element, nullptr);
    gchar* name = atspi_accessible_get_name(element, nullptr);
    if (name != nullptr && *name != '\0')
        std::printf("%s\t%s\n", role != nullptr ? role : "", name);
    g_free(role);
    g_free(name);
    const gint count = atspi_accessible_get_child_count(element, nullptr);
    for (gint index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, index, nullptr);
        printShowingElements(child, depth + 1);
        if (child != nullptr)
            g_object_unref(child);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const long pid = std::strtol(argv[1], nullptr, 10);
    if (atspi_init() > 1)
        return 1;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int found = 1;
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint index = 0; index < count; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
        if (application == nullptr)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            found = 0;
            printShowingElements(application, 0);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    std::fflush(stdout);
    return found;
}
