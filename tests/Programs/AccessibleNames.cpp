// accessible-names PID
// accessible-names PID --details
// accessible-names PID --focus ROLE
//
// Prints the role and name of every showing element in the accessibility
// tree of the application with process id PID, one "role<TAB>name" line
// each, as a screen reader would find them. With --details every element is
// listed, unnamed and hidden ones too, and each line goes on with the element's description, the
// text its text interface holds ("-" when it has none) and its screen
// extents "x,y,w,h". With --focus the first element of role ROLE
// ("password text") is given the keyboard through AT-SPI (status 3 when
// there is none or it refuses). Exit status 1 when no
// application of that process is on the accessibility bus.

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Mode { names, details, focus };

struct Walk {
    Mode mode = Mode::names;
    const char* wanted = nullptr;
    bool focused = false;
};

// The text a client reads through the element's text interface.
std::string textOf(AtspiAccessible* element)
{
    AtspiText* text = atspi_accessible_get_text_iface(element);
    if (text == nullptr)
        return "-";
    gchar* content = atspi_text_get_text(text, 0, -1, nullptr);
    std::string result = content != nullptr ? content : "";
    g_free(content);
    g_object_unref(text);
    return result;
}

std::string extentsOf(AtspiAccessible* element)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(element);
    if (component == nullptr)
        return "-";
    AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    std::string result = "-";
    if (box != nullptr)
        result = std::to_string(box->x) + "," + std::to_string(box->y) + "," + std::to_string(box->width) + "," +
                 std::to_string(box->height);
    g_free(box);
    g_object_unref(component);
    return result;
}

bool grabFocus(AtspiAccessible* element)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(element);
    if (component == nullptr)
        return false;
    const gboolean taken = atspi_component_grab_focus(component, nullptr);
    g_object_unref(component);
    return taken != FALSE;
}

void visit(AtspiAccessible* element, const char* role, const char* name, Walk& walk)
{
    switch (walk.mode) {
    case Mode::names:
        std::printf("%s\t%s\n", role, name);
        break;
    case Mode::details: {
        gchar* description = atspi_accessible_get_description(element, nullptr);
        std::printf("%s\t%s\t%s\t%s\t%s\n", role, name, description != nullptr ? description : "",
                    textOf(element).c_str(), extentsOf(element).c_str());
        g_free(description);
        break;
    }
    case Mode::focus:
        if (!walk.focused && std::strcmp(role, walk.wanted) == 0)
            walk.focused = grabFocus(element);
        break;
    }
}

void printElements(AtspiAccessible* element, int depth, Walk& walk)
{
    if (element == nullptr || depth > 64)
        return;
    AtspiStateSet* states = atspi_accessible_get_state_set(element);
    const bool showing = states == nullptr || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states != nullptr)
        g_object_unref(states);
    // Details and focus look at every element: a field scrolled out of view
    // is not showing, yet a client can read it and give it the keyboard.
    if (!showing && walk.mode == Mode::names)
        return;
    gchar* role = atspi_accessible_get_role_name(element, nullptr);
    gchar* name = atspi_accessible_get_name(element, nullptr);
    if (name != nullptr && (*name != '\0' || walk.mode != Mode::names))
        visit(element, role != nullptr ? role : "", name, walk);
    g_free(role);
    g_free(name);
    const gint count = atspi_accessible_get_child_count(element, nullptr);
    for (gint index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, index, nullptr);
        printElements(child, depth + 1, walk);
        if (child != nullptr)
            g_object_unref(child);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Walk walk;
    if (argc == 3 && std::strcmp(argv[2], "--details") == 0) {
        walk.mode = Mode::details;
    } else if (argc == 4 && std::strcmp(argv[2], "--focus") == 0) {
        walk.mode = Mode::focus;
        walk.wanted = argv[3];
    } else if (argc != 2) {
        return 2;
    }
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
            printElements(application, 0, walk);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    std::fflush(stdout);
    if (found == 0 && walk.mode == Mode::focus && !walk.focused)
        return 3;
    return found;
}
