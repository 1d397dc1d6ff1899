#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

namespace skeinwell {

// The instruction lines of one page of `guide` as its owner reads them: the
// step's display lines, with every masked e-mail address ("[EMAIL:…]",
// "[EMAIL]") read as "an e-mail address", and an observed mapping rule
// ("Map email ([EMAIL:…]) to Email ([EMAIL:…]).") naming the module whose
// output is mapped instead of repeating the value. The stored guide keeps
// its own lines: its checks and fingerprints read those.
std::vector<std::string> guidePageLines(const ResearchedSetup& guide, const ResearchedSetup::Step& step);

} // namespace skeinwell
