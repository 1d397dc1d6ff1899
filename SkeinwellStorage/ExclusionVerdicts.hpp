#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

// What the user's exclusion terms decided about each observation, remembered
// from one maintenance pass to the next. An observation never changes once
// recorded and the privacy rules are fixed for the life of the process, so
// under the same terms an entry's verdict cannot change: a pass over an
// unchanged queue judges only the entries it has not seen. Other terms or
// another scope forget every verdict. Not thread-safe: one pass at a time.
class ExclusionVerdicts {
public:
    // Judges under `terms` (one a line) from now on; every verdict is
    // forgotten unless `terms` and `scope` are those of the last call.
    void judgeUnder(std::string_view terms, std::string_view scope);
    const std::string& terms() const { return m_terms; }

    // The queue's rule: no observed content, an excluded evidence role, or
    // the terms.
    bool excludedFromReview(const SharedActivity& entry);
    // The terms alone, on the entry's app, bundle id and exclusion subject.
    bool excludes(const SharedActivity& entry);
    // Judges for the queue's rule, on a few threads at once, those of
    // `entries` without a verdict yet, so that a pass over a queue new to
    // these verdicts (the first after a load) is not judged one by one.
    // Judging ahead does not count as asking.
    void judgeAhead(std::span<const SharedActivity> entries);

    // Forgets the verdicts of entries not asked about since the last call,
    // so what is remembered follows the live lists.
    void forgetUnasked();
    // Forgets the verdict of `entry`, which the lists no longer hold.
    void forget(const SharedActivity& entry) { m_verdicts.erase(&*entry); }
    // How many entries have a verdict.
    std::size_t rememberedCount() const { return m_verdicts.size(); }

private:
    struct Verdict {
        // Held so that no other entry can take this one's address as key.
        SharedActivity entry;
        std::optional<bool> review = {};
        std::optional<bool> terms = {};
        bool asked = true;
    };
    Verdict& verdictOf(const SharedActivity& entry);
    const Privacy::ExclusionMatcher& matcher();

    std::string m_terms;
    std::string m_scope;
    std::optional<Privacy::ExclusionMatcher> m_matcher;
    std::unordered_map<const Activity*, Verdict> m_verdicts;
};

} // namespace skeinwell
