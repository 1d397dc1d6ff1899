#pragma once

#include <string_view>

namespace skeinwell::SetupCapabilityCompiler {

// The rules by which typed capability plans are compiled into guides. It
// enters every guide fingerprint and the research request's policy line, so
// a change of those rules makes guides prepared before it stale.
inline constexpr std::string_view revision = "typed-static-fields-v1";

} // namespace skeinwell::SetupCapabilityCompiler
