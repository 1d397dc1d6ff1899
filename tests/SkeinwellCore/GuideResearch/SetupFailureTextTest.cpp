#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/GuideResearch/SetupFailureText.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

using namespace skeinwell;

namespace {

TEST(SetupFailureTextTest, KeepsTheSystemsOwnSentencesAndHidesAnyOtherText)
{
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(AnalysisError("Check your OpenAI API key in Settings.")),
            "Check your OpenAI API key in Settings."},
        {std::make_exception_ptr(AIServiceFailure("service_busy", 503, 45.0, "req-1", "Tavrin is busy.")),
            "Tavrin is busy."},
        {std::make_exception_ptr(
             NetworkError(NetworkError::Kind::notConnected, 7, "The internet connection is offline.")),
            "The internet connection is offline."},
        {std::make_exception_ptr(std::runtime_error("basic_string::_M_create")),
            std::string(SetupResearch::unexpectedFailureText)},
        {std::make_exception_ptr(42), std::string(SetupResearch::unexpectedFailureText)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupResearch::failureText(c.error), c.text);
}

} // namespace
