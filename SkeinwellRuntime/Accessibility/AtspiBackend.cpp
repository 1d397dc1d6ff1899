#include "SkeinwellRuntime/Accessibility/AtspiBackend.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include <atspi/atspi.h>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Accessibility/FieldLabelPlacement.hpp"

namespace skeinwell {

namespace {

// The reader's context while a backend exists; null otherwise.
std::atomic<GMainContext*> connectionContext{nullptr};
// Set on the reader's thread while the backend opens its bus connection.
thread_local bool openingBus = false;

// Whether code at `caller` belongs to libatspi.
bool isInLibatspi(void* caller)
{
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname
        && std::string_view(info.dli_fname).find("libatspi.so") != std::string_view::npos;
}

} // namespace

} // namespace skeinwell

// libatspi opens a private connection of its own to every application that
// offers one (GTK, Firefox, through their bridge) and then sends every call
// to it through a loop that dispatches that same connection while it waits.
// An event arriving meanwhile runs a libatspi handler that itself calls the
// application on that connection, and the nested call waits for ever on the
// dispatch lock its own outer frame holds. Refused here, each application is
// reached over the accessibility bus instead, where a call waits without
// dispatching anything and the bus's events are only queued by libatspi's
// filter, to be handed on by the reader's loop. Every other connection, and
// the bus connection the backend opens, passes through untouched.
extern "C" DBusConnection* dbus_connection_open_private(const char* address, DBusError* error)
{
    using Open = DBusConnection* (*)(const char*, DBusError*);
    static const auto library = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dbus_connection_open_private"));
    if (skeinwell::connectionContext.load() && !skeinwell::openingBus
        && skeinwell::isInLibatspi(__builtin_return_address(0))) {
        dbus_set_error_const(error, DBUS_ERROR_NOT_SUPPORTED, "Direct application connections are not used");
        return nullptr;
    }
    return library ? library(address, error) : nullptr;
}

// libatspi hands every connection to GLib through this one exported
// function, and it names the default main context for some of them itself:
// the bus connection in atspi_init, and the connection it would open to each
// application that offers one of its own (below) whenever the application's
// address arrives. atspi_set_main_context moves only the connections that
// exist when it is called. The default context is the one the GUI
// thread's Qt event loop runs, where a libatspi handler's blocking call can
// wait for ever on a dispatch lock held further up its own stack. Defined
// here, it stands in for libatspi's own (calls inside the library go through
// its procedure linkage table), so while a backend exists every connection is
// dispatched by the reader's context alone.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const auto library = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (GMainContext* reader = skeinwell::connectionContext.load())
        context = reader;
    if (library)
        library(connection, context);
}

namespace skeinwell {

namespace {

constexpr const char* focusEventName = "object:state-changed:focused";
// libatspi's own error codes (its header keeps them private).
constexpr int atspiApplicationGone = 0;

// libatspi passes on the D-Bus error's text only, not its name. These are
// the texts of the errors that mean the application or the bus cannot answer
// at all: the name has no owner or the connection closed (ServiceUnknown,
// Disconnected) and no reply in time (NoReply, Timeout, TimedOut).
constexpr std::array<std::string_view, 7> providerFailureTexts = {
    "was not provided by any .service files",
    "Connection was disconnected",
    "not connected",
    "Did not receive a reply",
    "appears to be hung",
    "timed out",
    "Timeout",
};

bool isProviderFailure(const GError* error)
{
    if (error->domain != g_quark_from_static_string("atspi_error"))
        return false;
    if (error->code == atspiApplicationGone)
        return true;
    const std::string_view message = error->message ? error->message : "";
    return std::any_of(providerFailureTexts.begin(), providerFailureTexts.end(),
        [&](std::string_view text) { return message.find(text) != std::string_view::npos; });
}

template <class T>
AccessibilityAnswer<T> failedWith(GError* error)
{
    const bool provider = isProviderFailure(error);
    g_error_free(error);
    return provider ? AccessibilityAnswer<T>::providerFailure() : AccessibilityAnswer<T>::failure();
}

AtspiAccessible* accessibleOf(const AccessibleElement& element)
{
    return static_cast<AtspiAccessible*>(element.node.get());
}

// Takes over one reference.
AccessibleElement adopted(AtspiAccessible* accessible)
{
    return AccessibleElement{std::shared_ptr<void>(accessible, [](void* object) { g_object_unref(object); })};
}

AtspiApplication* applicationOf(AtspiAccessible* accessible)
{
    return ATSPI_OBJECT(accessible)->app;
}

// libatspi forgets an application's connection once its bus name is gone.
bool isGone(AtspiAccessible* accessible)
{
    AtspiApplication* application = applicationOf(accessible);
    return !application || !application->bus;
}

std::string busNameOf(AtspiAccessible* accessible)
{
    AtspiApplication* application = applicationOf(accessible);
    return application && application->bus_name ? application->bus_name : "";
}

// A state set, released with its scope; none when it could not be read.
struct States {
    AtspiStateSet* set = nullptr;
    explicit States(AtspiAccessible* accessible) : set(atspi_accessible_get_state_set(accessible)) {}
    ~States()
    {
        if (set)
            g_object_unref(set);
    }
    States(const States&) = delete;
    States& operator=(const States&) = delete;
    bool has(AtspiStateType state) const { return set && atspi_state_set_contains(set, state); }
};

bool isTopLevel(AtspiRole role)
{
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

AccessibilityAnswer<AtspiRole> roleOf(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    AtspiRole role = atspi_accessible_get_role(accessible, &error);
    if (error)
        return failedWith<AtspiRole>(error);
    return {role};
}

AccessibilityAnswer<AccessibleValue> textAnswer(gchar* text, GError* error)
{
    if (error)
        return failedWith<AccessibleValue>(error);
    if (!text)
        return {};
    std::string repaired = Text::repairUtf8(text);
    g_free(text);
    return {AccessibleValue(std::move(repaired))};
}

AccessibilityAnswer<AccessibleValue> pointAnswer(AtspiAccessible* accessible, bool position)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    if (!component)
        return {};
    GError* error = nullptr;
    AtspiPoint* point = position ? atspi_component_get_position(component, ATSPI_COORD_TYPE_SCREEN, &error)
                                 : atspi_component_get_size(component, &error);
    g_object_unref(component);
    if (error)
        return failedWith<AccessibleValue>(error);
    if (!point)
        return {};
    AccessibleValue value = position ? AccessibleValue(ScreenPoint{double(point->x), double(point->y)})
                                     : AccessibleValue(AccessibleSize{double(point->x), double(point->y)});
    g_free(point);
    return {value};
}

AccessibilityAnswer<AccessibleValue> stateAnswer(AtspiAccessible* accessible, AccessibleAttribute attribute)
{
    States states(accessible);
    if (!states.set)
        return {};
    switch (attribute) {
    case AccessibleAttribute::selected:
        if (!states.has(ATSPI_STATE_SELECTABLE))
            return {};
        return {AccessibleValue(states.has(ATSPI_STATE_SELECTED))};
    case AccessibleAttribute::enabled:
        return {AccessibleValue(states.has(ATSPI_STATE_ENABLED))};
    default: // value of a check box or radio button
        // A partly checked box reports CHECKED beside INDETERMINATE.
        return {AccessibleValue(std::int64_t{states.has(ATSPI_STATE_INDETERMINATE) ? 2
                : states.has(ATSPI_STATE_CHECKED)                                  ? 1
                                                                                    : 0})};
    }
}

// One counted call, though a combo box or a text also needs its states.
AccessibilityAnswer<AccessibleValue> rawRoleAnswer(AtspiAccessible* accessible, bool wantSubrole)
{
    auto role = roleOf(accessible);
    if (!role.value)
        return {std::nullopt, role.providerFailed};
    bool editable = false;
    bool multiLine = false;
    if (*role.value == ATSPI_ROLE_COMBO_BOX || *role.value == ATSPI_ROLE_TEXT) {
        States states(accessible);
        editable = states.has(ATSPI_STATE_EDITABLE);
        multiLine = states.has(ATSPI_STATE_MULTI_LINE);
    }
    AtspiRawRole raw = translatedAtspiRole(*role.value, editable, multiLine);
    if (!wantSubrole)
        return {AccessibleValue(std::move(raw.role))};
    if (!raw.subrole)
        return {};
    return {AccessibleValue(std::move(*raw.subrole))};
}

// The first target of a relation; none without one.
AccessibilityAnswer<AccessibleElement> relationTarget(AtspiAccessible* accessible, AtspiRelationType type)
{
    GError* error = nullptr;
    GArray* relations = atspi_accessible_get_relation_set(accessible, &error);
    if (error)
        return failedWith<AccessibleElement>(error);
    std::optional<AccessibleElement> target;
    for (guint index = 0; relations && index < relations->len; ++index) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, index);
        if (!target && atspi_relation_get_relation_type(relation) == type
            && atspi_relation_get_n_targets(relation) > 0) {
            if (AtspiAccessible* first = atspi_relation_get_target(relation, 0))
                target = adopted(first);
        }
        g_object_unref(relation);
    }
    if (relations)
        g_array_free(relations, TRUE);
    return {std::move(target)};
}

// A handle for addressing a call to `accessible` that does not own it.
AccessibleElement unowned(AtspiAccessible* accessible)
{
    return AccessibleElement{std::shared_ptr<void>(std::shared_ptr<void>(), accessible)};
}

// The frame of an element on the screen, one call; none without a component.
AccessibilityAnswer<ScreenRect> extentsOf(AtspiAccessible* accessible)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    if (!component)
        return {};
    GError* error = nullptr;
    AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error)
        return failedWith<ScreenRect>(error);
    const ScreenRect frame{double(extents->x), double(extents->y), double(extents->width), double(extents->height)};
    g_free(extents);
    return {frame};
}

// The roles a separate label names: fields and pickers, which show no
// text of their own that says what they are for.
bool isNamedByALabel(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_CALENDAR:
    case ATSPI_ROLE_DATE_EDITOR:
    case ATSPI_ROLE_LIST_BOX:
        return true;
    default:
        return false;
    }
}

// The labels among the direct children of `container`, at most `maximum`,
// asked for in one call; none when it cannot be asked that way.
AccessibilityAnswer<std::vector<AccessibleElement>> labelsIn(AtspiAccessible* container, int maximum)
{
    AtspiCollection* collection = atspi_accessible_get_collection_iface(container);
    if (!collection)
        return {};
    GArray* roles = g_array_new(FALSE, FALSE, sizeof(gint));
    const gint label = ATSPI_ROLE_LABEL;
    g_array_append_val(roles, label);
    AtspiMatchRule* rule = atspi_match_rule_new(nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, roles, ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    g_array_free(roles, TRUE);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(
        collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, maximum, FALSE, &error);
    g_object_unref(rule);
    g_object_unref(collection);
    if (error)
        return failedWith<std::vector<AccessibleElement>>(error);
    std::vector<AccessibleElement> labels;
    for (guint index = 0; matches && index < matches->len; ++index)
        if (AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, index))
            labels.push_back(adopted(match));
    if (matches)
        g_array_free(matches, TRUE);
    return {std::move(labels)};
}

// Whether `label` says it names an element other than `element`.
AccessibilityAnswer<bool> namesAnotherElement(AtspiAccessible* label, AtspiAccessible* element)
{
    auto target = relationTarget(label, ATSPI_RELATION_LABEL_FOR);
    if (target.providerFailed)
        return AccessibilityAnswer<bool>::providerFailure();
    if (!target.value)
        return {false};
    const char* targetPath = ATSPI_OBJECT(accessibleOf(*target.value))->path;
    const char* elementPath = ATSPI_OBJECT(element)->path;
    return {!(targetPath && elementPath && std::strcmp(targetPath, elementPath) == 0)};
}

// A label that sits beside an element no relation names, as screen readers
// take it: one read of the element's container for its labels, then each
// one's frame. Bounded by the call budget like every further call.
AccessibilityAnswer<AccessibleElement> besideLabel(AtspiAccessible* accessible, AccessibilityCallBudget& budget)
{
    // Enough for the rows of a form's grid, which lists its labels in one
    // container; a container with more is no form.
    constexpr int maximumLabels = 8;
    const AccessibleElement element = unowned(accessible);
    if (!budget.spend(element))
        return {};
    auto role = roleOf(accessible);
    if (!role.value || !isNamedByALabel(*role.value))
        return {std::nullopt, role.providerFailed};
    if (!budget.spend(element))
        return {};
    auto field = extentsOf(accessible);
    if (!field.value || !budget.spend(element))
        return {std::nullopt, field.providerFailed};
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(accessible, &error);
    if (error)
        return failedWith<AccessibleElement>(error);
    if (!parent)
        return {};
    const AccessibleElement container = adopted(parent);
    if (!budget.spend(container))
        return {};
    auto labels = labelsIn(parent, maximumLabels);
    if (!labels.value || labels.value->empty())
        return {std::nullopt, labels.providerFailed};
    std::vector<ScreenRect> frames;
    for (const AccessibleElement& label : *labels.value) {
        if (!budget.spend(label))
            return {};
        auto frame = extentsOf(accessibleOf(label));
        if (frame.providerFailed)
            return AccessibilityAnswer<AccessibleElement>::providerFailure();
        frames.push_back(frame.value.value_or(ScreenRect{}));
    }
    const auto chosen = FieldLabelPlacement::besideLabel(*field.value, frames);
    if (!chosen)
        return {};
    const AccessibleElement& label = (*labels.value)[*chosen];
    if (!budget.spend(label))
        return {};
    auto another = namesAnotherElement(accessibleOf(label), accessible);
    if (!another.value || *another.value)
        return {std::nullopt, another.providerFailed};
    return {label};
}

// The name of the label that names an element: the target of its relation
// set, else a label beside it, then the label's name, a further call.
AccessibilityAnswer<AccessibleValue> labelTitleAnswer(AtspiAccessible* accessible, AccessibilityCallBudget& budget)
{
    auto label = relationTarget(accessible, ATSPI_RELATION_LABELLED_BY);
    if (label.providerFailed)
        return AccessibilityAnswer<AccessibleValue>::providerFailure();
    if (!label.value)
        label = besideLabel(accessible, budget);
    if (!label.value)
        return {std::nullopt, label.providerFailed};
    if (!budget.spend(*label.value))
        return {};
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(accessibleOf(*label.value), &error);
    return textAnswer(name, error);
}

// The nearest top-level ancestor, counted as the one attribute read it is.
AccessibilityAnswer<AccessibleValue> windowAnswer(AtspiAccessible* accessible)
{
    AccessibleElement current = adopted(ATSPI_ACCESSIBLE(g_object_ref(accessible)));
    for (;;) {
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(accessibleOf(current), &error);
        if (error)
            return failedWith<AccessibleValue>(error);
        if (!parent)
            return {};
        current = adopted(parent);
        auto role = roleOf(parent);
        if (!role.value)
            return {std::nullopt, role.providerFailed};
        if (isTopLevel(*role.value))
            return {AccessibleValue(current)};
    }
}

} // namespace

// The first call of an operation is counted by the reader before the backend
// is asked; every further one asks the budget.
class AtspiBackend::CallCounter {
public:
    CallCounter(AccessibilityCallBudget& budget, AtspiAccessible* accessible) : m_budget(budget), m_element(accessible)
    {
    }
    bool next(AtspiAccessible* target)
    {
        if (m_prepaid) {
            m_prepaid = false;
            return true;
        }
        return m_budget.spend(unowned(target));
    }
    bool next() { return next(m_element); }

private:
    AccessibilityCallBudget& m_budget;
    AtspiAccessible* m_element;
    bool m_prepaid = true;
};

AtspiRawRole translatedAtspiRole(int atspiRole, bool editable, bool multiLine)
{
    switch (static_cast<AtspiRole>(atspiRole)) {
    case ATSPI_ROLE_PUSH_BUTTON:
        return {"AXButton", std::nullopt};
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return {"AXCheckBox", std::nullopt};
    case ATSPI_ROLE_RADIO_BUTTON:
        return {"AXRadioButton", std::nullopt};
    case ATSPI_ROLE_COMBO_BOX:
        return {editable ? "AXComboBox" : "AXPopUpButton", std::nullopt};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return {"AXMenuItem", std::nullopt};
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM:
        return {"AXRow", std::nullopt};
    case ATSPI_ROLE_TABLE_CELL:
        return {"AXCell", std::nullopt};
    case ATSPI_ROLE_ENTRY:
        return {"AXTextField", std::nullopt};
    case ATSPI_ROLE_TEXT:
        return {multiLine ? "AXTextArea" : "AXTextField", std::nullopt};
    case ATSPI_ROLE_PASSWORD_TEXT:
        return {"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_SLIDER:
        return {"AXSlider", std::nullopt};
    case ATSPI_ROLE_PAGE_TAB:
        return {"AXTabButton", std::nullopt};
    case ATSPI_ROLE_LINK:
        return {"AXLink", std::nullopt};
    case ATSPI_ROLE_DOCUMENT_WEB:
        return {"AXWebArea", std::nullopt};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
        return {"AXGroup", std::nullopt};
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
        return {"AXScrollArea", std::nullopt};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return {"AXList", std::nullopt};
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return {"AXTable", std::nullopt};
    case ATSPI_ROLE_TREE:
        return {"AXOutline", std::nullopt};
    case ATSPI_ROLE_SPLIT_PANE:
        return {"AXSplitGroup", std::nullopt};
    case ATSPI_ROLE_LAYERED_PANE:
        return {"AXLayoutArea", std::nullopt};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return {"AXWindow", std::nullopt};
    default:
        return {"AXUnknown", std::nullopt};
    }
}

AtspiBackend::AtspiBackend()
{
    // Before libatspi makes its first connection, so none ever reaches the
    // default context, even for a moment.
    m_context = g_main_context_get_thread_default();
    connectionContext.store(m_context);
    openingBus = true;
    atspi_init();
    // Its idle work (the events it defers) goes there too.
    atspi_set_main_context(m_context);
    openingBus = false;
    // One read at a time, so the time-out of its calls can be process-wide.
    atspi_set_timeout(80, -1);
    m_listener = atspi_event_listener_new(&AtspiBackend::onFocusEvent, this, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(m_listener, focusEventName, &error))
        g_clear_error(&error);
}

AtspiBackend::~AtspiBackend()
{
    atspi_event_listener_deregister(m_listener, focusEventName, nullptr);
    g_object_unref(m_listener);
    m_lastFocused.clear();
    m_applications.clear();
    atspi_exit();
    connectionContext.store(nullptr);
}

void AtspiBackend::onFocusEvent(AtspiEvent* event, void* data)
{
    auto* backend = static_cast<AtspiBackend*>(data);
    if (event->source && event->detail1 == 1)
        backend->m_lastFocused[busNameOf(event->source)] = adopted(ATSPI_ACCESSIBLE(g_object_ref(event->source)));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

bool AtspiBackend::isTrusted()
{
    return m_trust.isTrusted();
}

AccessibilityAnswer<AccessibleElement> AtspiBackend::applicationElement(std::int32_t pid)
{
    if (auto cached = m_applications.find(pid); cached != m_applications.end()) {
        if (!isGone(accessibleOf(cached->second)))
            return {cached->second};
        m_applications.erase(cached);
    }
    AccessibleElement desktop = adopted(atspi_get_desktop(0));
    atspi_accessible_set_cache_mask(accessibleOf(desktop), ATSPI_CACHE_NONE);
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(accessibleOf(desktop), &error);
    if (error)
        return failedWith<AccessibleElement>(error);
    for (int index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessibleOf(desktop), index, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (!child)
            continue;
        AccessibleElement application = adopted(child);
        const guint childPID = atspi_accessible_get_process_id(child, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (static_cast<std::int32_t>(childPID) == pid) {
            atspi_accessible_set_cache_mask(child, ATSPI_CACHE_NONE);
            m_applications[pid] = application;
            return {application};
        }
    }
    return {};
}

bool AtspiBackend::setMessagingTimeout(const AccessibleElement&, float)
{
    return true;
}

std::optional<std::int32_t> AtspiBackend::processID(const AccessibleElement& element)
{
    const std::string busName = busNameOf(accessibleOf(element));
    for (const auto& [pid, application] : m_applications)
        if (busNameOf(accessibleOf(application)) == busName)
            return pid;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessibleOf(element), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(pid);
}

AccessibilityAnswer<AccessibleValue> AtspiBackend::copyAttribute(
    const AccessibleElement& element, AccessibleAttribute attribute, AccessibilityCallBudget& budget)
{
    AtspiAccessible* accessible = accessibleOf(element);
    if (isGone(accessible))
        return AccessibilityAnswer<AccessibleValue>::providerFailure();
    auto asValue = [](AccessibilityAnswer<AccessibleElement> answer) -> AccessibilityAnswer<AccessibleValue> {
        if (!answer.value)
            return {std::nullopt, answer.providerFailed};
        return {AccessibleValue(std::move(*answer.value))};
    };
    GError* error = nullptr;
    switch (attribute) {
    case AccessibleAttribute::focusedWindow:
        return asValue(activeWindow(accessible));
    case AccessibleAttribute::focusedElement:
        return asValue(focusedElement(accessible, budget));
    case AccessibleAttribute::title: {
        gchar* name = atspi_accessible_get_name(accessible, &error);
        return textAnswer(name, error);
    }
    case AccessibleAttribute::labelTitle:
        return labelTitleAnswer(accessible, budget);
    case AccessibleAttribute::description: {
        gchar* description = atspi_accessible_get_description(accessible, &error);
        return textAnswer(description, error);
    }
    case AccessibleAttribute::role:
        return rawRoleAnswer(accessible, false);
    case AccessibleAttribute::subrole:
        return rawRoleAnswer(accessible, true);
    case AccessibleAttribute::position:
        return pointAnswer(accessible, true);
    case AccessibleAttribute::size:
        return pointAnswer(accessible, false);
    case AccessibleAttribute::parent: {
        AtspiAccessible* parent = atspi_accessible_get_parent(accessible, &error);
        if (error)
            return failedWith<AccessibleValue>(error);
        if (!parent)
            return {};
        return {AccessibleValue(adopted(parent))};
    }
    case AccessibleAttribute::window:
        return windowAnswer(accessible);
    case AccessibleAttribute::selected:
    case AccessibleAttribute::enabled:
    case AccessibleAttribute::value:
        return stateAnswer(accessible, attribute);
    }
    return {};
}

// One step, however many windows the application has.
AccessibilityAnswer<AccessibleElement> AtspiBackend::activeWindow(AtspiAccessible* application)
{
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(application, &error);
    if (error)
        return failedWith<AccessibleElement>(error);
    for (int index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(application, index, &error);
        if (error)
            return failedWith<AccessibleElement>(error);
        if (!child)
            continue;
        AccessibleElement window = adopted(child);
        auto role = roleOf(child);
        if (!role.value)
            return {std::nullopt, role.providerFailed};
        if (!isTopLevel(*role.value))
            continue;
        if (States(child).has(ATSPI_STATE_ACTIVE))
            return {window};
    }
    return {};
}

AccessibilityAnswer<AccessibleElement> AtspiBackend::focusedElement(
    AtspiAccessible* application, AccessibilityCallBudget& budget)
{
    const std::string busName = busNameOf(application);
    // The read's earlier calls (the focused window comes first) brought in
    // the focus events sent before them: the latest one is the one to confirm.
    handleArrivedEvents();
    CallCounter counter(budget, application);
    std::optional<AccessibilityAnswer<AccessibleElement>> window;
    if (!m_lastFocused.contains(busName)) {
        // No focus event handled yet: the window lookup, which a walk needs
        // anyway and which is the operation's own call, brings in those sent
        // before it.
        counter.next();
        window = activeWindow(application);
        handleArrivedEvents();
    }
    if (auto confirmed = confirmedLastFocus(busName, counter))
        return {std::move(*confirmed)};
    if (!window) {
        if (!counter.next())
            return {};
        window = activeWindow(application);
    }
    if (!window->value)
        return *window;
    auto found = focusInWindow(*window->value, counter);
    if (found.value)
        m_lastFocused[busName] = *found.value;
    return found;
}

// Each state read is a round trip to the application, after which every
// focus event it sent before has arrived: when one names another element,
// that one is read in turn.
std::optional<AccessibleElement> AtspiBackend::confirmedLastFocus(const std::string& busName, CallCounter& counter)
{
    for (;;) {
        auto last = m_lastFocused.find(busName);
        if (last == m_lastFocused.end() || !counter.next())
            return std::nullopt;
        AccessibleElement candidate = last->second;
        const bool focused = States(accessibleOf(candidate)).has(ATSPI_STATE_FOCUSED);
        handleArrivedEvents();
        if (!sameElement(m_lastFocused.at(busName), candidate))
            continue;
        if (focused)
            return candidate;
        return std::nullopt;
    }
}

// No focus event to go by (the application had the focus before we
// listened, or its focus has gone without a new one): the active window's
// shown elements, depth first.
AccessibilityAnswer<AccessibleElement> AtspiBackend::focusInWindow(
    const AccessibleElement& window, CallCounter& counter)
{
    std::vector<AccessibleElement> pending{window};
    while (!pending.empty()) {
        AccessibleElement current = std::move(pending.back());
        pending.pop_back();
        AtspiAccessible* node = accessibleOf(current);
        if (!counter.next(node))
            return {};
        States states(node);
        if (states.has(ATSPI_STATE_FOCUSED))
            return {current};
        if (!states.has(ATSPI_STATE_SHOWING) || !counter.next(node))
            continue;
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(node, &error);
        if (error)
            return failedWith<AccessibleElement>(error);
        std::vector<AccessibleElement> children;
        for (int index = 0; index < count; ++index) {
            if (!counter.next(node))
                return {};
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, index, &error);
            if (error)
                return failedWith<AccessibleElement>(error);
            if (child)
                children.push_back(adopted(child));
        }
        // Depth first in document order.
        pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
            std::make_move_iterator(children.rend()));
    }
    return {};
}

// A call to an application blocks without handing on the events that arrive
// meanwhile: libatspi queues them and hands them on from this thread's loop,
// which a read holds up. The bus keeps each application's messages in order,
// so once it has answered a call, every event it sent before is queued here.
// A busy application's burst is cut short; the rest waits for the loop.
void AtspiBackend::handleArrivedEvents()
{
    constexpr int maximumRounds = 64;
    for (int round = 0; round < maximumRounds && g_main_context_iteration(m_context, FALSE); ++round) {
    }
}

// One counted call for the whole range, as the reader's operation is one.
AccessibilityAnswer<std::vector<AccessibleElement>> AtspiBackend::selectedChildren(
    const AccessibleElement& element, std::size_t maximum, AccessibilityCallBudget&)
{
    using Answer = AccessibilityAnswer<std::vector<AccessibleElement>>;
    AtspiAccessible* accessible = accessibleOf(element);
    if (isGone(accessible))
        return Answer::providerFailure();
    AtspiSelection* selection = atspi_accessible_get_selection_iface(accessible);
    if (!selection)
        return selectedRows(accessible, maximum);
    std::shared_ptr<void> release(selection, [](void* object) { g_object_unref(object); });
    GError* error = nullptr;
    const int count = atspi_selection_get_n_selected_children(selection, &error);
    if (error)
        return failedWith<std::vector<AccessibleElement>>(error);
    std::vector<AccessibleElement> children;
    for (int index = 0; index < count && children.size() < maximum; ++index) {
        AtspiAccessible* child = atspi_selection_get_selected_child(selection, index, &error);
        if (error)
            return failedWith<std::vector<AccessibleElement>>(error);
        if (child)
            children.push_back(adopted(child));
    }
    return {std::move(children)};
}

// Lists and tables of toolkits without the Selection interface (Qt before
// 6.5) tell their selection through the Table interface: the selected rows,
// each as the element of its first column.
AccessibilityAnswer<std::vector<AccessibleElement>> AtspiBackend::selectedRows(
    AtspiAccessible* accessible, std::size_t maximum)
{
    AtspiTable* table = atspi_accessible_get_table_iface(accessible);
    if (!table)
        return {};
    std::shared_ptr<void> release(table, [](void* object) { g_object_unref(object); });
    GError* error = nullptr;
    GArray* rows = atspi_table_get_selected_rows(table, &error);
    if (error)
        return failedWith<std::vector<AccessibleElement>>(error);
    std::shared_ptr<GArray> releaseRows(rows, [](GArray* array) {
        if (array)
            g_array_free(array, TRUE);
    });
    std::vector<AccessibleElement> children;
    for (guint index = 0; rows && index < rows->len && children.size() < maximum; ++index) {
        AtspiAccessible* cell = atspi_table_get_accessible_at(table, g_array_index(rows, gint, index), 0, &error);
        if (error)
            return failedWith<std::vector<AccessibleElement>>(error);
        if (cell)
            children.push_back(adopted(cell));
    }
    return {std::move(children)};
}

AccessibilityAnswer<AccessibleElement> AtspiBackend::elementAtPoint(
    const AccessibleElement& application, float x, float y, AccessibilityCallBudget& budget)
{
    AtspiAccessible* accessible = accessibleOf(application);
    if (isGone(accessible))
        return AccessibilityAnswer<AccessibleElement>::providerFailure();
    auto window = activeWindow(accessible);
    if (!window.value)
        return window;
    const ScreenPoint point{x, y};
    CallCounter counter(budget, accessible);
    counter.next(); // the window lookup paid for itself
    AccessibleElement current = *window.value;
    bool insideWindow = false;
    // The top level answers itself for any point: only a window that holds
    // the point is asked, then each answer again until nothing deeper comes.
    while (counter.next(accessibleOf(current))) {
        if (!insideWindow) {
            auto frame = extentsOf(accessibleOf(current));
            if (!frame.value)
                return {std::nullopt, frame.providerFailed};
            if (!frame.value->contains(point))
                return {};
            insideWindow = true;
            continue;
        }
        AtspiComponent* component = atspi_accessible_get_component_iface(accessibleOf(current));
        if (!component)
            break;
        GError* error = nullptr;
        AtspiAccessible* child = atspi_component_get_accessible_at_point(
            component, static_cast<gint>(x), static_cast<gint>(y), ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (error)
            return failedWith<AccessibleElement>(error);
        if (!child)
            return {current};
        AccessibleElement next = adopted(child);
        if (sameElement(next, current))
            return {current};
        current = std::move(next);
    }
    return {};
}

bool AtspiBackend::sameElement(const AccessibleElement& first, const AccessibleElement& second)
{
    AtspiAccessible* a = accessibleOf(first);
    AtspiAccessible* b = accessibleOf(second);
    const char* pathA = ATSPI_OBJECT(a)->path;
    const char* pathB = ATSPI_OBJECT(b)->path;
    return busNameOf(a) == busNameOf(b) && pathA && pathB && std::strcmp(pathA, pathB) == 0;
}

} // namespace skeinwell
