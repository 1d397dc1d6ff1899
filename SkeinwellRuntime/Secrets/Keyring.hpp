#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

// The item is there but its collection stayed locked: nothing may prompt,
// or the user dismissed the unlock prompt. Not a missing item: the value is
// still stored.
class KeyringLockedError : public AnalysisError {
public:
    KeyringLockedError() : AnalysisError("Keyring: The collection is locked.") {}
};

// Ends a keyring watch when destroyed.
class KeyringWatch {
public:
    virtual ~KeyringWatch() = default;
};

// The desktop keyring as the model uses it: one secret text per account of
// this application. Every failure is an AnalysisError "Keyring: …", a
// locked item KeyringLockedError; a missing item is none, never a failure.
// Reads may wait on the user (an unlock prompt) or on a service that does
// not answer, so the model reads away from the GUI thread.
class Keyring {
public:
    virtual ~Keyring() = default;

    // With `mayUnlock` false a locked keyring fails at once instead of
    // raising the desktop's unlock prompt: only work the user has just
    // asked for may ask the user.
    virtual std::optional<std::string> read(const std::string& account, bool mayUnlock) = 0;
    // Creates the item or replaces its value.
    virtual void write(std::string_view value, const std::string& account) = 0;
    // Nothing stored is success.
    virtual void remove(const std::string& account) = 0;
    // Calls `changed` on the calling thread's event loop whenever the
    // keyring may have become readable or unreadable (locked, unlocked,
    // started), for as long as the returned watch lives.
    virtual std::unique_ptr<KeyringWatch> watch(std::function<void()> changed) = 0;
};

// The session's Secret Service, through Keychain.
class SecretServiceKeyring final : public Keyring {
public:
    std::optional<std::string> read(const std::string& account, bool mayUnlock) override;
    void write(std::string_view value, const std::string& account) override;
    void remove(const std::string& account) override;
    std::unique_ptr<KeyringWatch> watch(std::function<void()> changed) override;
};

} // namespace skeinwell
