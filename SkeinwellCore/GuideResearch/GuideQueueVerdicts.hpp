#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"

namespace skeinwell {

struct Opportunity;

// What the automatic guide queue asks of each suggestion on every walk:
// whether its stored guide is still current, and else the fingerprint its
// attempts are recorded under. Both build the suggestion's requirements,
// which with a large business memory is nearly the whole cost of a walk,
// and the queue walks at every scheduler tick; so the answers are kept and
// worked out again only when the suggestion or the inputs all suggestions
// share have changed.
class GuideQueueVerdicts {
public:
    // What every suggestion of a walk is judged with.
    struct SharedInputs {
        std::string notes;
        std::string accountScope;
        std::string model; // trimmed
        std::optional<BusinessMemory> business;

        bool operator==(const SharedInputs&) const = default;
    };

    struct Verdict {
        bool current = false; // the stored guide may be reused as it is
        std::string identity; // the requirements' fingerprint; empty when current
    };

    // The inputs of the walk steps that follow. Answers worked out under
    // other inputs are dropped.
    void use(const SharedInputs& inputs);

    // The answer for `item` under the inputs in use: kept while the
    // suggestion, as it encodes, is unchanged.
    const Verdict& verdict(const Opportunity& item);

    // Drops the answers of suggestions the queue no longer lists.
    template <class KeepID>
    void keepOnly(KeepID keep)
    {
        std::erase_if(m_entries, [&](const auto& entry) { return !keep(entry.first); });
    }

private:
    struct Entry {
        std::string itemBytes;
        Verdict verdict;
    };

    std::optional<SharedInputs> m_inputs;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace skeinwell
