#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Panels/AccountPanelPresenter.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell {
namespace {

TEST(AccountPanelPresenterTest, CodeKeepsTheFirstSixAsciiDigits)
{
    struct Case {
        std::string typed;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"12 34-56", "123456"},
        {"1234567", "123456"},
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", ""}, // full-width 1 2 3
        {"\xD9\xA1\xD9\xA2 7", "7"}, // Arabic-Indic 1 2, then an ASCII 7
        {"code: 0042", "0042"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountPanelPresenter::filteredCode(c.typed), c.code) << c.typed;
}

TEST(AccountPanelPresenterTest, ResendCountsDownInWholeSecondsRoundedUp)
{
    const Date now{1000};
    struct Case {
        double left;
        AccountPanelPresenter::ResendState state;
    };
    const std::vector<Case> cases = {
        {30, {"Send again in 30s", true}},
        {29.1, {"Send again in 30s", true}},
        {1, {"Send again in 1s", true}},
        {0.2, {"Send again in 1s", true}},
        {0, {"Send a new code", false}},
        {-3, {"Send a new code", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountPanelPresenter::resendState(now + c.left, now), c.state) << c.left;
    // No code asked for yet.
    EXPECT_FALSE(AccountPanelPresenter::resendState(Date::distantPast, now).waiting);
}

TEST(AccountPanelPresenterTest, FilteringWritesBackOnlyAChangedCode)
{
    fixtures::AppModelPlatform platform;
    const std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    AccountPanelPresenter account(*model, platform.clock);
    int writes = 0;
    QObject::connect(model.get(), &AppModel::signinCodeChanged, [&] { ++writes; });

    model->setSigninCode("12 34");
    account.filterCode();
    EXPECT_EQ(model->signinCode(), "1234");
    EXPECT_EQ(writes, 2);
    account.filterCode();
    EXPECT_EQ(writes, 2);
}

} // namespace
} // namespace skeinwell
