#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace skeinwell::SetupResearch {

inline constexpr std::string_view unexpectedFailureText = "Guide preparation stopped because of an unexpected error.";

// The text kept for a guide that could not be prepared: the sentence of one
// of the system's own errors, the fixed text above for anything else, so a
// library's raw text never reaches the owner.
std::string failureText(const std::exception_ptr& error);

} // namespace skeinwell::SetupResearch
