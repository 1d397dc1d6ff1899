#pragma once

#include <string>
#include <string_view>

namespace skeinwell {

struct Activity;
namespace Privacy {
class ExclusionMatcher;
}

// The evidence role of an observation ("work", "context" or "excluded") and
// the product surface of a work observation. Recomputed wherever needed,
// never stored.
namespace EvidencePolicy {

inline constexpr std::string_view work = "work";
inline constexpr std::string_view context = "context";
inline constexpr std::string_view excluded = "excluded";

// One of the three role constants above. Only the built-in exclusion terms
// decide; the user's own terms do not change the role.
std::string_view role(const Activity& activity);
// For a work observation: a named product ("gmail", "tally", …), else the
// host of the first web address near the top of its text, else its
// application id in lower case. Any other role gives "context".
std::string surface(const Activity& activity, std::string_view role);
// True for the surfaces named after a product ("gmail", "sheets", …), as
// opposed to hosts, application ids and "context".
bool isNamedSurface(std::string_view surface);

// The rule of the queue awaiting review: an observation with the excluded
// role (as one without observed content has) or one `matcher`'s terms find
// in its app, bundle id or exclusion subject stays out of it.
bool excludedFromReview(const Activity& activity, const Privacy::ExclusionMatcher& matcher);

} // namespace EvidencePolicy

} // namespace skeinwell
