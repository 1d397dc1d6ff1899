#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"

namespace skeinwell::fixtures {

// A keyring in memory for the model's tests: it can be locked, each of its
// three operations can be made to fail with the keyring's own kind of error,
// and each can be kept waiting, as a service that does not answer (or an
// unlock prompt nobody has answered yet) keeps it. A locked keyring answers a read that may unlock it as the user's
// answer to the prompt says, and counts the prompts. Reads come from
// workers, so the fields that reads touch are read and set under `mutex`
// once the model runs.
class InMemoryKeyring final : public Keyring {
public:
    std::optional<std::string> read(const std::string& account, bool mayUnlock) override
    {
        std::unique_lock lock(mutex);
        reads.push_back(mayUnlock);
        answerWhenReleased(lock);
        if (readFailure)
            throw AnalysisError(*readFailure);
        unlockIfAllowed(mayUnlock);
        const auto found = items.find(account);
        return found == items.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // A change to a locked keyring always asks for the unlock first, as the
    // service's own store does.
    void write(std::string_view value, const std::string& account) override
    {
        std::unique_lock lock(mutex);
        answerWhenReleased(lock);
        if (writeFailure)
            throw AnalysisError(*writeFailure);
        unlockIfAllowed(true);
        items[account] = std::string(value);
    }
    void remove(const std::string& account) override
    {
        std::unique_lock lock(mutex);
        answerWhenReleased(lock);
        if (removeFailure)
            throw AnalysisError(*removeFailure);
        unlockIfAllowed(true);
        items.erase(account);
    }
    std::unique_ptr<KeyringWatch> watch(std::function<void()> onChange) override
    {
        const std::lock_guard lock(mutex);
        watchers.push_back(std::move(onChange));
        return std::make_unique<KeyringWatch>();
    }

    // Sets the lock as the service would, then tells the watchers, as its
    // signal does, on the calling (GUI) thread.
    void setLocked(bool value)
    {
        std::vector<std::function<void()>> told;
        {
            const std::lock_guard lock(mutex);
            locked = value;
            told = watchers;
        }
        for (const auto& watcher : told)
            watcher();
    }
    // Keeps calls waiting until released, then lets them go on.
    void stall()
    {
        const std::lock_guard lock(mutex);
        stalled = true;
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        stalled = false;
        changed.notify_all();
    }
    bool hasWaitingCall()
    {
        const std::lock_guard lock(mutex);
        return waitingCalls > 0;
    }
    int prompts()
    {
        const std::lock_guard lock(mutex);
        return unlockPrompts;
    }
    std::vector<bool> readLog()
    {
        const std::lock_guard lock(mutex);
        return reads;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> items;
    bool locked = false;
    // What the user answers to an unlock prompt.
    bool promptUnlocks = true;
    bool stalled = false;
    int waitingCalls = 0;
    std::optional<std::string> readFailure;
    std::optional<std::string> writeFailure;
    std::optional<std::string> removeFailure;
    // Whether each read allowed an unlock prompt, in order.
    std::vector<bool> reads;
    int unlockPrompts = 0;
    std::vector<std::function<void()>> watchers;

private:
    void answerWhenReleased(std::unique_lock<std::mutex>& lock)
    {
        if (!stalled)
            return;
        ++waitingCalls;
        changed.notify_all();
        changed.wait(lock, [this] { return !stalled; });
        --waitingCalls;
    }
    void unlockIfAllowed(bool mayUnlock)
    {
        if (!locked)
            return;
        if (!mayUnlock)
            throw KeyringLockedError();
        ++unlockPrompts;
        if (!promptUnlocks)
            throw KeyringLockedError();
        locked = false;
    }
};

} // namespace skeinwell::fixtures
