#include "SkeinwellRuntime/Secrets/Keychain.hpp"

#include <memory>

#include "SkeinwellCore/BundleInfo.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Secrets/KeychainSchema.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"

namespace skeinwell {

const SecretSchema& keychainSchema()
{
    static const SecretSchema schema = {
        Keychain::schemaName,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

KeychainAttributes keychainQuery(const std::string& account)
{
    KeychainAttributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(BundleInfo::identifier));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return attributes;
}

namespace {

struct KeychainValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using KeychainValue = std::unique_ptr<SecretValue, KeychainValueUnref>;

struct KeychainObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using KeychainService = std::unique_ptr<SecretService, KeychainObjectUnref>;

struct KeychainItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using KeychainItems = std::unique_ptr<GList, KeychainItemListFree>;

// The value's bytes as text; none when they are not UTF-8.
std::optional<std::string> keychainText(SecretValue* value)
{
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    if (!Text::isValidUtf8(text))
        return std::nullopt;
    return text;
}

// Takes the error, so it is freed on every path.
[[noreturn]] void throwKeychainFailure(GError* error)
{
    std::string message = "Keyring: access failed";
    if (error != nullptr) {
        if (error->message != nullptr && error->message[0] != '\0')
            message = "Keyring: " + Text::repairUtf8(error->message);
        g_error_free(error);
    }
    throw AnalysisError(message);
}

} // namespace

namespace {

// The one item of `account`, looked up through the service so that a locked
// item is told from a missing one: with `unlock` the service first asks the
// user to unlock what is locked.
std::optional<std::string> readItem(const std::string& account, bool unlock)
{
    GError* error = nullptr;
    const KeychainService service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
    if (error != nullptr)
        throwKeychainFailure(error);
    const KeychainAttributes attributes = keychainQuery(account);
    const auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE));
    const KeychainItems items(
        secret_service_search_sync(service.get(), &keychainSchema(), attributes.get(), flags, nullptr, &error));
    if (error != nullptr)
        throwKeychainFailure(error);
    if (!items)
        return std::nullopt;
    // A dismissed prompt leaves the item locked and without its secret.
    if (secret_item_get_locked(SECRET_ITEM(items->data)))
        throw KeyringLockedError();
    const KeychainValue value(secret_item_get_secret(SECRET_ITEM(items->data)));
    if (!value)
        return std::nullopt;
    return keychainText(value.get());
}

} // namespace

std::optional<std::string> Keychain::read(const std::string& account) { return readItem(account, true); }

std::optional<std::string> Keychain::readIfUnlocked(const std::string& account) { return readItem(account, false); }

void Keychain::write(std::string_view value, const std::string& account)
{
    const KeychainAttributes attributes = keychainQuery(account);
    const KeychainValue secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = labelPrefix + account;
    GError* error = nullptr;
    // The service replaces the item with the same attributes, so an account
    // never has two items.
    const gboolean stored = secret_password_storev_binary_sync(
        &keychainSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr, &error);
    if (!stored || error != nullptr)
        throwKeychainFailure(error);
}

void Keychain::remove(const std::string& account)
{
    const KeychainAttributes attributes = keychainQuery(account);
    GError* error = nullptr;
    // False without an error means nothing matched, which is success.
    secret_password_clearv_sync(&keychainSchema(), attributes.get(), nullptr, &error);
    if (error != nullptr)
        throwKeychainFailure(error);
}

} // namespace skeinwell
