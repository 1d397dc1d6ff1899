#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"

namespace skeinwell::fixtures {

// A keyring in memory for the model's tests: it can be locked, and each of
// its three operations can be made to fail with the keyring's own kind of
// error. A locked keyring answers a read that may unlock it as if the user
// had unlocked it, and records that it was asked.
class InMemoryKeyring final : public Keyring {
public:
    std::optional<std::string> read(const std::string& account, bool mayUnlock) override
    {
        reads.push_back(mayUnlock);
        if (readFailure)
            throw AnalysisError(*readFailure);
        if (locked && !mayUnlock)
            return std::nullopt;
        if (locked)
            ++unlockPrompts;
        const auto found = items.find(account);
        return found == items.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(std::string_view value, const std::string& account) override
    {
        if (writeFailure)
            throw AnalysisError(*writeFailure);
        items[account] = std::string(value);
    }
    void remove(const std::string& account) override
    {
        if (removeFailure)
            throw AnalysisError(*removeFailure);
        items.erase(account);
    }

    std::map<std::string, std::string> items;
    bool locked = false;
    std::optional<std::string> readFailure;
    std::optional<std::string> writeFailure;
    std::optional<std::string> removeFailure;
    // Whether each read allowed an unlock prompt, in order.
    std::vector<bool> reads;
    int unlockPrompts = 0;
};

} // namespace skeinwell::fixtures
