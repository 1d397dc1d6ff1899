#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QTest>

#include "Skeinwell/Panels/AccountPanelPresenter.hpp"
#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "tests/Support/FakeAccountService.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

// The popover's presenter, a plain object held by one of the items.
AccountPanelPresenter* accountPresenter(QQuickItem* item)
{
    if (auto* found = item->findChild<AccountPanelPresenter*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    for (QQuickItem* child : item->childItems())
        if (AccountPanelPresenter* found = accountPresenter(child))
            return found;
    return nullptr;
}

// The shell of the maker's service, signed out, with the account popover
// open over the dashboard.
class AccountOffscreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.platform.network = service.transport;
        shell.launch(fixtures::serviceBundle(), DashboardModelAccess::ofModel(),
            fixtures::historyStore(shell.platform, std::string(fixtures::serviceURL), std::nullopt));
        shell.resizeContent(1180, 760);
        shell.delegate->dashboard()->setShowAccount(true);
        shell.settle();
    }

    // A control of the popover (the sidebar has a "Sign in" of its own).
    QQuickItem* control(const char* name)
    {
        AccountPanelPresenter* presenter = accountPresenter(shell.window().contentItem());
        QQuickItem* item = presenter ? fixtures::ShellOnFakes::findAccessible(
                               qobject_cast<QQuickItem*>(presenter->parent()), QString::fromUtf8(name))
                                     : nullptr;
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    void click(const char* name)
    {
        // Drawing first lays the popover out after the last change.
        shell.picture();
        QQuickItem* item = control(name);
        if (item == nullptr)
            return;
        EXPECT_TRUE(item->isEnabled()) << name;
        QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier,
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settleAccount();
    }
    void type(const char* field, const char* text)
    {
        QQuickItem* item = control(field);
        if (item == nullptr)
            return;
        item->forceActiveFocus();
        for (const char* key = text; *key != '\0'; ++key)
            QTest::keyClick(&shell.window(), *key);
        shell.settle();
    }
    // Until the model's sign-in step has answered.
    void settleAccount()
    {
        shell.settle();
        shell.platform.pumpUntil([&] { return !shell.model().signinBusy(); });
        shell.settle();
    }
    bool shows(const std::string& text) const
    {
        const auto texts = shell.visibleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The paths the service was asked for, without their bodies.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> seen;
        for (const std::string& call : service.calls())
            seen.push_back(call.substr(0, call.find(' ')));
        return seen;
    }
    void savePicture(const std::string& name)
    {
        shell.picture().save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
    }

    fixtures::ShellOnFakes shell;
    fixtures::FakeAccountService service{shell.platform.clock.now()};
};

TEST_F(AccountOffscreenTest, EachButtonRunsTheModelsSigninStep)
{
    type("Email address", "Ada@Example.com");
    click("Send code");
    EXPECT_EQ(service.calls(), std::vector<std::string>{R"(/v1/auth/start {"email":"ada@example.com"})"});
    EXPECT_TRUE(shows("Enter the code sent to ada@example.com."));
    EXPECT_TRUE(shows("Send again in 30s"));
    savePicture("account-code");

    click("Use another email");
    EXPECT_EQ(shell.model().signinChallenge(), std::nullopt);
    EXPECT_TRUE(shows("Send code"));
    click("Send code");
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/auth/start", "/v1/auth/start"}));

    // Once the resend time has come the code can be asked for again.
    shell.platform.clock.advance(30);
    AccountPanelPresenter* presenter = accountPresenter(shell.window().contentItem());
    ASSERT_NE(presenter, nullptr);
    presenter->refresh();
    shell.settle();
    click("Send a new code");
    EXPECT_EQ(paths().size(), 3U);

    type("Six-digit code", "42 42-42");
    EXPECT_EQ(shell.model().signinCode(), "424242");
    click("Sign in");
    EXPECT_EQ(paths().back(), "/v1/auth/verify");
    EXPECT_TRUE(shell.model().signedIn());
    EXPECT_TRUE(shows("ada@example.com"));
    savePicture("account-signed-in");

    click("Sign out");
    EXPECT_EQ(paths().back(), "/v1/auth/logout");
    EXPECT_FALSE(shell.model().signedIn());
    EXPECT_TRUE(shows("Send code"));
}

TEST_F(AccountOffscreenTest, ReturnInTheFieldsAsksTheModelEvenWhenTheButtonIsDisabled)
{
    // An empty address: the model refuses it and its message is shown.
    control("Email address")->forceActiveFocus();
    QTest::keyClick(&shell.window(), Qt::Key_Return);
    settleAccount();
    ASSERT_TRUE(shell.model().signinError());
    EXPECT_TRUE(shows(*shell.model().signinError()));

    type("Email address", "ada@example.com");
    QTest::keyClick(&shell.window(), Qt::Key_Return);
    settleAccount();
    ASSERT_EQ(paths(), std::vector<std::string>{"/v1/auth/start"});
    type("Six-digit code", "12");
    EXPECT_FALSE(control("Sign in")->isEnabled());
    QTest::keyClick(&shell.window(), Qt::Key_Return);
    settleAccount();
    ASSERT_TRUE(shell.model().signinError());
    EXPECT_TRUE(shows(*shell.model().signinError()));
    EXPECT_FALSE(shell.model().signedIn());
}

TEST_F(AccountOffscreenTest, AnUnreachableServiceShowsProgressAtOnceAndThenSaysSo)
{
    service.hold("/v1/auth/start");
    service.fail("/v1/auth/start", NetworkError(NetworkError::Kind::cannotConnect, 7, "refused"));
    type("Email address", "ada@example.com");
    QTest::keyClick(&shell.window(), Qt::Key_Return);
    shell.platform.pumpUntil([&] { return service.isWaiting("/v1/auth/start"); });
    shell.settle();
    AccountPanelPresenter* presenter = accountPresenter(shell.window().contentItem());
    QQuickItem* progress
        = presenter ? qobject_cast<QQuickItem*>(presenter->parent())->findChild<QQuickItem*>("signinProgress") : nullptr;
    EXPECT_TRUE(progress != nullptr && progress->isVisible());
    EXPECT_TRUE(shows("Sending the code\u2026"));
    EXPECT_NE(fixtures::ShellOnFakes::findAccessible(shell.window().contentItem(), "Sending the code\u2026"), nullptr);

    service.release();
    settleAccount();
    EXPECT_TRUE(progress != nullptr && !progress->isVisible());
    EXPECT_TRUE(shows(AIServiceConnection::connectionUnavailableMessage));
    EXPECT_NE(fixtures::ShellOnFakes::findAccessible(
                  shell.window().contentItem(), QString::fromUtf8(AIServiceConnection::connectionUnavailableMessage)),
        nullptr);
    EXPECT_TRUE(shows("Send code"));
}

} // namespace
} // namespace skeinwell
