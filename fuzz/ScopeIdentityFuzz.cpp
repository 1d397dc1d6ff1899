// Scope identities from any service URL and e-mail text: never a failure,
// always one of the three forms, and the service URL's normal form is its
// own normal form, so a scope found once is found again.
#include <string>

#include "SkeinwellStorage/LocalStore.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    // The first line feed splits the input into the URL and the e-mail.
    const std::size_t split = text.find('\n');
    const std::string url(text.substr(0, split));
    const std::optional<std::string> email
        = split == std::string_view::npos ? std::nullopt : std::optional<std::string>(text.substr(split + 1));

    const std::string normalized = LocalStore::normalizedServiceURL(url);
    fuzzing::require(LocalStore::normalizedServiceURL(normalized) == normalized, "normalising is idempotent");

    const std::string identity = LocalStore::identity(url, email);
    fuzzing::require((identity.starts_with("account-") && identity.size() == 72)
            || (identity.starts_with("signed-out-") && identity.size() == 75),
        "an identity is a prefix and 64 hex digits");
    fuzzing::require(LocalStore::identity(std::nullopt, email) == "personal-openai", "no URL, the personal scope");
    return 0;
}
