#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "SkeinwellRuntime/Model/DesktopPlatform.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/SessionControlReader.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

namespace skeinwell {
namespace {

// The texts of the observations the scope's state document holds, empty
// while it has none.
std::vector<std::string> storedObservationTexts(const std::filesystem::path& scope)
{
    std::ifstream file(scope / "activity.json");
    std::stringstream bytes;
    bytes << file.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(bytes.str(), nullptr, false);
    std::vector<std::string> texts;
    if (document.is_object() && document.contains("activities") && document["activities"].is_array())
        for (const nlohmann::json& activity : document["activities"])
            texts.push_back(activity.value("text", ""));
    return texts;
}

// Waits until `pid` is the front application.
bool isInFront(std::int32_t pid)
{
    XcbDesktop probe;
    return fixtures::waitUntil([&] {
        const auto front = probe.frontApplication();
        return front && front->processID == pid;
    });
}

// A model on the real desktop platform of the session, with a scope of its
// own and the session's one control reader.
struct SessionModel {
    explicit SessionModel(const std::string& name) : folder(name) {}

    fixtures::TemporaryFolder folder;
    DesktopPlatform desktop{
        {folder / "settings.conf", folder / "root", BundleInfo{}, [](AccessibilitySnapshot::Request request) {
             return fixtures::sessionControlReader().checkedSnapshot(std::move(request));
         }}};
    std::shared_ptr<LocalStore> store = [this] {
        auto opened = LocalStore::open(std::nullopt, std::nullopt, folder / "root", std::make_shared<SystemClock>());
        opened->load();
        return opened;
    }();
    AppModel model{desktop.platform(), store};
};

TEST(AppModelX11Test, WatchingRecordsTheFrontWindowIntoTheScope)
{
    fixtures::ensureRenderingApplication();
    AccessibilityTrust::isTrusted(true);
    fixtures::AccessibleFormProcess form;
    ASSERT_EQ(form.send("page 16"), "ok");
    ASSERT_EQ(form.send("paragraph Invoice 4471 was approved for payment on Friday."), "ok");
    ASSERT_TRUE(isInFront(form.pid()));
    SessionModel session("skeinwell-model-x11");
    AppModel& model = session.model;
    auto& store = session.store;

    model.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool recorded = false;
    while (!recorded && std::chrono::steady_clock::now() < deadline) {
        fixtures::nudgePointer();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        for (const std::string& text : storedObservationTexts(store->directory()))
            recorded = recorded || text.find("4471") != std::string::npos;
    }
    EXPECT_TRUE(recorded) << model.status() << " / " << model.captureTiming();
    EXPECT_TRUE(model.isWatching());
    EXPECT_FALSE(model.error()) << *model.error();
    EXPECT_TRUE(model.permissionGranted());
    model.pause();
}

// A user clicks the button of a GTK window under the window manager: the
// observation that follows holds the click as a cue, beside the button that
// the click focused.
TEST(AppModelX11Test, AClickOnAGtkButtonBecomesACueBesideItsControl)
{
    fixtures::ensureRenderingApplication();
    AccessibilityTrust::isTrusted(true);
    fixtures::GtkFormProcess form;
    ASSERT_EQ(form.ready(), "ready " + std::to_string(form.pid()));
    ASSERT_TRUE(isInFront(form.pid()));
    const ScreenRect button = form.where("button");
    SessionModel session("skeinwell-model-x11-click");
    AppModel& model = session.model;

    model.start();
    const auto cuedBesideTheButton = [&] {
        for (const auto& activity : model.state().activities) {
            const bool cued = activity->interactions && !activity->interactions->empty()
                && activity->interactions->front().kind == ObservationInteraction::mouseClick;
            const bool button = activity->controls && activity->controls->size() == 1
                && activity->controls->front().role == "button"
                && activity->controls->front().label == std::optional<std::string>("Submit order");
            if (cued && button)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    auto nextClick = std::chrono::steady_clock::now();
    bool cued = false;
    while (!cued && std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextClick) {
            fixtures::clickAt({button.x + button.width / 2, button.y + button.height / 2});
            nextClick += std::chrono::seconds(3);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        cued = cuedBesideTheButton();
    }
    EXPECT_TRUE(cued) << model.status() << " / " << model.captureTiming();
    model.pause();
}

} // namespace
} // namespace skeinwell
