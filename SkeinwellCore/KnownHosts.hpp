#pragma once

#include <string_view>

// Public host names of the products that the rules recognise on screen, in
// lower case, matched as literals against lower-cased, precomposed text. One
// table, so every rule names a product by the same host.
namespace skeinwell::KnownHosts {

inline constexpr std::string_view openAIDeveloperPlatform = "platform.openai.com";
inline constexpr std::string_view chatGPT = "chatgpt.com";
inline constexpr std::string_view claude = "claude.ai";
inline constexpr std::string_view gmail = "mail.google.com";
inline constexpr std::string_view tally = "tally.so";

} // namespace skeinwell::KnownHosts
