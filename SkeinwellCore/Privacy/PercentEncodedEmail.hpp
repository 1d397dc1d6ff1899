#pragma once

#include <string_view>
#include <vector>

#include "SkeinwellCore/Privacy/RedactionScan.hpp"

namespace skeinwell::RedactionScan {

// E-mail addresses written percent-encoded inside a web address, as a query
// or path carries them ("?to=ann%40example.com"): the matches of the e-mail
// pattern in the text read with every "%40" as "@", limited to those that
// hold such an encoded "@". Offsets are bytes of `text` itself. Takes valid
// UTF-8; linear in the text's length.
std::vector<Span> percentEncodedEmailAddresses(std::string_view text);

} // namespace skeinwell::RedactionScan
