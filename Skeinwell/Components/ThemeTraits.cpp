#include "Skeinwell/Components/ThemeTraits.hpp"

#include <memory>

#include <gio/gio.h>

namespace skeinwell {

namespace {

constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* animationsKey = "enable-animations";

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SchemaRelease {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

} // namespace

ThemeTraits::ThemeTraits(QObject* parent)
    : QObject(parent)
    , m_includedAIRelease(includedAIRelease(BundleInfo::main()))
    , m_reduceMotion(desktopAsksForReducedMotion())
{
}

bool ThemeTraits::includedAIRelease(const BundleInfo& bundle) { return bundle.aiServiceURL.has_value(); }

bool ThemeTraits::desktopAsksForReducedMotion()
{
    // g_settings_new aborts the process for a schema that is not installed,
    // so the schema is looked up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return false;
    const std::unique_ptr<GSettingsSchema, SchemaRelease> schema(
        g_settings_schema_source_lookup(source, interfaceSchema, TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), animationsKey))
        return false;
    const std::unique_ptr<GSettings, GObjectRelease> settings(g_settings_new(interfaceSchema));
    return g_settings_get_boolean(settings.get(), animationsKey) == FALSE;
}

} // namespace skeinwell
