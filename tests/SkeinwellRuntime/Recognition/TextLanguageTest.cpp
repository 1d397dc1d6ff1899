#include <gtest/gtest.h>

#include "SkeinwellRuntime/Recognition/TextLanguage.hpp"

using namespace skeinwell;

TEST(TextLanguageTest, ADesktopInALatinScriptLanguageReadsNewWindowsInIt)
{
    struct Case {
        const char* locale;
        TextLanguage expected;
    };
    // As ICU names the default locale, and as the environment gives it.
    const Case cases[] = {
        {"de_DE", TextLanguage::other},
        {"de_DE.UTF-8", TextLanguage::other},
        {"fr_CA", TextLanguage::other},
        {"pt_BR", TextLanguage::other},
        {"sv", TextLanguage::other},
        {"ca_ES@valencia", TextLanguage::other},
        {"nb-NO", TextLanguage::other},
        {"en_US", TextLanguage::english},
        {"en_GB.UTF-8", TextLanguage::english},
        {"en_US_POSIX", TextLanguage::english},
        {"C", TextLanguage::english},
        {"", TextLanguage::english},
        {"ja_JP", TextLanguage::english},
        {"ru_RU.UTF-8", TextLanguage::english},
        {"el_GR", TextLanguage::english},
        {"deu", TextLanguage::english},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(localeTextLanguage(testCase.locale), testCase.expected) << testCase.locale;
}
