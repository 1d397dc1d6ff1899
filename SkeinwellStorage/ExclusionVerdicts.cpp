#include "SkeinwellStorage/ExclusionVerdicts.hpp"

#include <vector>

#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

void ExclusionVerdicts::judgeUnder(std::string_view terms, std::string_view scope)
{
    if (m_matcher && terms == m_terms && scope == m_scope)
        return;
    m_terms = terms;
    m_scope = scope;
    m_matcher.reset();
    m_verdicts.clear();
}

const Privacy::ExclusionMatcher& ExclusionVerdicts::matcher()
{
    if (!m_matcher)
        m_matcher.emplace(m_terms);
    return *m_matcher;
}

ExclusionVerdicts::Verdict& ExclusionVerdicts::verdictOf(const SharedActivity& entry)
{
    Verdict& verdict = m_verdicts.try_emplace(&*entry, Verdict{entry}).first->second;
    verdict.asked = true;
    return verdict;
}

// Without terms of the user's, the entry's own verdict of the built-in terms
// is the verdict, and the load has judged most of them.
bool ExclusionVerdicts::excludedFromReview(const SharedActivity& entry)
{
    if (m_terms.empty())
        return entry.excludedFromReviewByDefault();
    Verdict& verdict = verdictOf(entry);
    if (!verdict.review)
        verdict.review = EvidencePolicy::excludedFromReview(*entry, matcher());
    return *verdict.review;
}

void ExclusionVerdicts::judgeAhead(std::span<const SharedActivity> entries)
{
    if (m_terms.empty()) {
        judgeByDefaultAtOnce(entries);
        return;
    }
    std::vector<SharedActivity> unjudged;
    for (const SharedActivity& entry : entries) {
        const auto found = m_verdicts.find(&*entry);
        if (found == m_verdicts.end() || !found->second.review)
            unjudged.push_back(entry);
    }
    const std::unordered_map<const Activity*, bool> judged = SavedState::judgedAtOnce(unjudged, matcher());
    for (const SharedActivity& entry : unjudged) {
        const auto review = judged.find(&*entry);
        if (review == judged.end())
            continue;
        const auto [verdict, added]
            = m_verdicts.try_emplace(&*entry, Verdict{entry, review->second, std::nullopt, false});
        if (!added)
            verdict->second.review = review->second;
    }
}

bool ExclusionVerdicts::excludes(const SharedActivity& entry)
{
    Verdict& verdict = verdictOf(entry);
    if (!verdict.terms)
        verdict.terms = matcher().excludes(entry->app, entry->bundleID, ObservationContext::exclusionSubject(*entry));
    return *verdict.terms;
}

void ExclusionVerdicts::forgetUnasked()
{
    std::erase_if(m_verdicts, [](const auto& item) { return !item.second.asked; });
    for (auto& item : m_verdicts)
        item.second.asked = false;
}

} // namespace skeinwell
