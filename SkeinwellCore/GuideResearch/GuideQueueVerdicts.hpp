#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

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
    };

    struct Verdict {
        bool current = false; // the stored guide may be reused as it is
        std::string identity; // the requirements' fingerprint; empty when current
    };

    // The inputs of the walk steps that follow. Answers worked out under
    // other inputs are dropped. The inputs are compared where they stand and
    // copied only when they changed: the business memory may hold hundreds
    // of facts.
    void use(std::string_view notes, std::string_view accountScope, std::string_view model,
        const std::optional<BusinessMemory>& business);

    // The answer for `item` under the inputs in use: kept while the
    // suggestion is the same one as the answer was worked out for.
    const Verdict& verdict(const Opportunity& item);

    // Whether an answer for `a` holds for `b`: every field equal, and the
    // guide's requirements snapshot identical byte for byte, since its
    // fingerprints are worked out from its bytes while == takes composed and
    // decomposed texts alike.
    static bool sameSuggestion(const Opportunity& a, const Opportunity& b);

    // Drops the answers of suggestions the queue no longer lists.
    template <class KeepID>
    void keepOnly(KeepID keep)
    {
        std::erase_if(m_entries, [&](const auto& entry) { return !keep(entry.first); });
    }

private:
    struct Entry {
        Opportunity item;
        Verdict verdict;
    };

    std::optional<SharedInputs> m_inputs;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace skeinwell
