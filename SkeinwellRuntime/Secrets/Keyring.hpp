#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// The desktop keyring as the model uses it: one secret text per account of
// this application. Every failure is an AnalysisError "Keyring: …"; a
// missing item is none, never a failure. The model calls it on the GUI
// thread.
class Keyring {
public:
    virtual ~Keyring() = default;

    // With `mayUnlock` false a locked keyring reads as nothing stored instead
    // of raising the desktop's unlock prompt: only work the user has just
    // asked for may stop the window on that prompt.
    virtual std::optional<std::string> read(const std::string& account, bool mayUnlock) = 0;
    // Creates the item or replaces its value.
    virtual void write(std::string_view value, const std::string& account) = 0;
    // Nothing stored is success.
    virtual void remove(const std::string& account) = 0;
};

// The session's Secret Service, through Keychain.
class SecretServiceKeyring final : public Keyring {
public:
    std::optional<std::string> read(const std::string& account, bool mayUnlock) override;
    void write(std::string_view value, const std::string& account) override;
    void remove(const std::string& account) override;
};

} // namespace skeinwell
