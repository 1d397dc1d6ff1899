#pragma once

#include <string>
#include <string_view>

// The fixed instructions of the two guide requests. They are part of every
// request body, so a change of wording gives new cache keys (the model is
// asked again) but never changes a guide fingerprint.
namespace skeinwell::SetupResearch {

// How the research stage searches and reads official documentation.
extern const std::string_view researchText;
// What the research stage answers with: one structured route.
extern const std::string_view routeText;
// How the guide stage writes the setup pages of the agreed route.
extern const std::string_view guideText;
// The last paragraph of the guide instructions: the route is fixed.
extern const std::string_view guideClosing;

// The research text, a line feed and the route text.
const std::string& researchInstructions();

// The guide text, a line feed, the guide stage's output contract, a line
// feed and the closing paragraph.
std::string guideInstructions(std::string_view outputContract);

} // namespace skeinwell::SetupResearch
