#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

using namespace skeinwell;

// Start-up opens the scope with the service URL as configured, an account
// switch with the configuration's checked base URL: every accepted way of
// writing one service must open the same history.
TEST(ServiceScopeIdentityTest, TheConfiguredTextAndTheCheckedBaseURLOpenOneScope)
{
    const std::optional<std::string> owners[] = {std::nullopt, std::string("ada@example.com")};
    const char* forms[] = {
        "https://ai.example.com",
        "https://ai.example.com/",
        "https://AI.Example.COM",
        "https://ai.example.com:443",
        "https://AI.example.com:443/",
        "https://ai.example.com:",
        "https://ai.example.com:/",
        "https://%61i.example.com",
        "https://%41I.%65xample.com:443",
    };
    for (const std::optional<std::string>& owner : owners) {
        const std::string expected = LocalStore::identity(std::string("https://ai.example.com"), owner);
        for (const char* form : forms) {
            SCOPED_TRACE(form);
            const AIServiceConfiguration configuration(form, "gpt-test", "tvr_");
            EXPECT_EQ(LocalStore::identity(std::string(form), owner), expected);
            EXPECT_EQ(LocalStore::identity(configuration.baseURL(), owner), expected);
        }
    }
    // Another port is another service.
    EXPECT_NE(LocalStore::identity(std::string("https://ai.example.com:8443"), std::nullopt),
        LocalStore::identity(std::string("https://ai.example.com"), std::nullopt));
}
