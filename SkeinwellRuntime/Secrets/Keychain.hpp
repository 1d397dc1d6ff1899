#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// The application's secrets (the user's API key, the service's session
// token) in the desktop's keyring through the Secret Service. One item per
// account, found by the application id and the account; the value is the
// text's UTF-8 bytes. Nothing is ever kept in a file instead, and no secret
// appears in a message.
//
// Every failure of the keyring is an AnalysisError "Keyring: " followed by
// the service's own message, or "Keyring: access failed" without one. A
// missing item is no failure. Calls are synchronous and may be made from any
// thread.
class Keychain {
public:
    Keychain() = delete;

    // None when nothing is stored or the stored bytes are not UTF-8. A
    // locked keyring raises the desktop's unlock prompt and waits for it;
    // KeyringLockedError when the prompt was dismissed.
    static std::optional<std::string> read(const std::string& account);
    // The same, except that nothing prompts: a locked item is
    // KeyringLockedError.
    static std::optional<std::string> readIfUnlocked(const std::string& account);
    // Creates the item or replaces its value: one item per account, holding
    // the last value written.
    static void write(std::string_view value, const std::string& account);
    // Removes the item; nothing stored is success.
    static void remove(const std::string& account);

    // The schema name and the label prefix, for tests that look at the items
    // the way another keyring client would.
    static constexpr const char* schemaName = "com.skeinwell.Tavrin";
    static constexpr const char* labelPrefix = "Tavrin ";
};

} // namespace skeinwell
