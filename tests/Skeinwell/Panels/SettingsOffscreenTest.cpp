#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

bool settingsShowsText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool settingsShowsTextPart(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(
        texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// Presses the button named `name` under `root`, as a click does.
void pressSettingsButton(fixtures::ShellOnFakes& shell, QQuickItem* root, const char* name)
{
    QQuickItem* button = fixtures::ShellOnFakes::findAccessible(root, QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
    shell.settle();
}

void openSettingsGroups(fixtures::ShellOnFakes& shell, QQuickItem* panel, const std::vector<const char*>& names)
{
    for (const char* name : names) {
        QQuickItem* row = fixtures::ShellOnFakes::findAccessible(panel, QString::fromUtf8(name));
        ASSERT_NE(row, nullptr) << name;
        if (!row->property("expanded").toBool())
            pressSettingsButton(shell, panel, name);
    }
}

void saveSettingsPicture(const QImage& picture, const std::string& name)
{
    ASSERT_FALSE(picture.isNull()) << name;
    picture.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
}

// Each section's part of the window's picture, named `prefix` + section.
void saveSettingsSections(fixtures::ShellOnFakes& shell, QQuickItem* panel, const std::string& prefix,
    const std::vector<const char*>& sections)
{
    const QImage picture = shell.picture();
    for (const char* section : sections) {
        auto* item = panel->findChild<QQuickItem*>(QString::fromUtf8(section));
        ASSERT_NE(item, nullptr) << section;
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
        std::string name(section);
        name.resize(name.size() - std::string_view("Section").size());
        saveSettingsPicture(picture.copy(area), prefix + name);
    }
}

const std::vector<const char*> everySettingsGroup = {"Show access details", "Show sharing details", "Exclude apps",
    "Show capture details", "Business knowledge", "History"};

TEST(SettingsOffscreenTest, EverySectionOpenWithTheOwnKey)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 2600);
    QQuickItem* panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);

    // Nothing opens on X11: the details say what to do instead.
    pressSettingsButton(shell, panel, "Open desktop settings");
    EXPECT_TRUE(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Show access details"))
                    ->property("expanded")
                    .toBool());
    openSettingsGroups(shell, panel, everySettingsGroup);
    saveSettingsSections(shell, panel, "settings-",
        {"observationSection", "accessSection", "privacySection", "businessSection", "historySection"});
    saveSettingsSections(shell, panel, "settings-own-key-", {"sharingSection"});

    const auto texts = fixtures::ShellOnFakes::textsUnder(panel);
    for (const std::string& text : {
             std::string("Observation"),
             std::string("Screen access"),
             std::string("App controls"),
             std::string("Optional"),
             std::string("Tavrin reads the foreground window from this X11 desktop's screen and, with App controls "
                         "on, its focused control through the desktop's accessibility service (AT-SPI). It does not "
                         "record audio, keystrokes, or your clipboard. Your OpenAI API key stays in the desktop "
                         "keyring."),
             std::string("X11 has no screen permission to grant: the programs of your session can read its "
                         "windows. Wayland sessions are not supported; log in to an X11 session instead. Programs "
                         "started before App controls were enabled may need a restart before their controls can be "
                         "read."),
             "Running: " + QCoreApplication::applicationFilePath().toStdString(),
             std::string(AppModel::initialPermissionDetail),
             std::string("Reviews new observations with OpenAI while you work, using your API key."),
             std::string("No key saved yet"),
             std::string("Only your active window is observed. Pause for private work."),
             std::string(AppModel::initialCaptureTiming),
             std::string("Details Tavrin can remember about your tools."),
         })
        EXPECT_TRUE(settingsShowsText(texts, text)) << text;
    for (const char* part : {"Capture speed depends on your computer.", "Activity shows the newest 2,000 entries"})
        EXPECT_TRUE(settingsShowsTextPart(texts, part)) << part;
    for (const char* name : {"Check access", "Enable", "Automatic review", "Include useful screenshots",
             "OpenAI API key", "Save to keyring", "Model", "Restart Tavrin", "Edit notes", "Show data folder",
             "Delete all history\u2026", "Apps and window-title words to exclude"})
        EXPECT_NE(fixtures::ShellOnFakes::findAccessible(panel, QString::fromUtf8(name)), nullptr) << name;
    EXPECT_FALSE(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Save to keyring"))->isEnabled())
        << "no key typed";
    EXPECT_FALSE(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Review observations"))->isEnabled());
    EXPECT_EQ(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Remove key")), nullptr);
    EXPECT_EQ(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Resume automatic review")), nullptr);

    // "Delete all history…" only asks.
    const std::uint64_t revision = shell.model().stateRevision();
    pressSettingsButton(shell, panel, "Delete all history\u2026");
    EXPECT_TRUE(shell.delegate->dashboard()->showClear());
    EXPECT_EQ(shell.model().stateRevision(), revision);
    shell.delegate->dashboard()->setShowClear(false);
    delete panel;

    // Made again, every group starts closed.
    panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);
    for (const char* name : everySettingsGroup)
        EXPECT_FALSE(
            fixtures::ShellOnFakes::findAccessible(panel, QString::fromUtf8(name))->property("expanded").toBool())
            << name;
    delete panel;
}

TEST(SettingsOffscreenTest, IncludedAIWithAHoldAndARecoveryBlock)
{
    fixtures::ShellOnFakes shell;
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    access.reviewHold = [](const AppModel&) {
        return BackgroundReviewHold{"Today\u2019s automatic review limit is reached",
            "Automatic review continues at Dec 15, 2026, 12:00\u202FAM. Your work is saved and you can still review "
            "manually.",
            Date{0}, BackgroundReviewHold::Reason::dailyAllowance};
    };
    access.canResumeAutomaticReview = [](const AppModel&) { return false; };
    shell.launch(fixtures::serviceBundle(), std::move(access));
    shell.resizeContent(1180, 2600);
    SavedState state = shell.model().state();
    state.backgroundNeedsAttention = true;
    state.backgroundFailureMessage = "The AI service could not be reached.";
    shell.model().setState(std::move(state));
    shell.model().resetBackgroundRecovery(false);

    QQuickItem* panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);
    openSettingsGroups(shell, panel, {"Show sharing details"});
    saveSettingsSections(shell, panel, "settings-included-ai-", {"sharingSection"});

    const auto texts = fixtures::ShellOnFakes::textsUnder(panel);
    for (const char* text : {"Reviews new observations with Tavrin\u2019s AI service and OpenAI while you work.",
             "Today\u2019s automatic review limit is reached",
             "The last review couldn\u2019t finish. Your work is saved.", "The AI service could not be reached."})
        EXPECT_TRUE(settingsShowsText(texts, text)) << text;
    EXPECT_TRUE(settingsShowsTextPart(texts, "Tavrin sends observed text"));
    QQuickItem* resume = fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Resume automatic review"));
    ASSERT_NE(resume, nullptr);
    EXPECT_FALSE(resume->isEnabled());
    for (const char* absent : {"OpenAI API key", "Save to keyring", "Model"})
        EXPECT_EQ(fixtures::ShellOnFakes::findAccessible(panel, QString::fromUtf8(absent)), nullptr) << absent;
    delete panel;
}

// Automatic review that stopped after failing to reach its server: the
// sidebar's notice names the server and opens Settings with the reason and
// "Resume automatic review" in view, the button taking the keyboard; the
// next opening of Settings starts at its top again.
TEST(SettingsOffscreenTest, TheSidebarNoticeOpensSettingsAtTheReasonAndResume)
{
    fixtures::ShellOnFakes shell;
    shell.platform.settings.writeBool(AppModel::keyIsSavedKey, true);
    shell.launch();
    shell.resizeContent(1180, 760);
    shell.platform.startWatching(shell.model());
    ASSERT_TRUE(shell.model().aiIsReady());
    ASSERT_TRUE(shell.model().isWatching());
    const auto kind = NetworkError::Kind::cannotFindHost;
    SavedState state = shell.model().state();
    state.backgroundFailureCount = 4;
    shell.model().setState(std::move(state));
    shell.model().handleBackgroundFailure(std::make_exception_ptr(NetworkError(
                                              kind, 6, NetworkError::describe(kind, "api.openai.com"), "api.openai.com")),
        "review");
    shell.settle();

    QQuickItem* notice = shell.accessibleItem(QStringLiteral("Open Settings to resume suggestions."));
    ASSERT_NE(notice, nullptr);
    const auto sidebarTexts = fixtures::ShellOnFakes::textsUnder(shell.window().contentItem());
    EXPECT_TRUE(settingsShowsText(sidebarTexts, "api.openai.com can\u2019t be found."));
    QMetaObject::invokeMethod(notice, "clicked");
    shell.settle();
    shell.platform.settle(shell.model());
    shell.settle();

    QQuickItem* card = fixtures::ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("utilityCard"));
    ASSERT_NE(card, nullptr);
    QQuickItem* recovery = fixtures::ShellOnFakes::itemNamed(card, QStringLiteral("reviewRecovery"));
    QQuickItem* resume = fixtures::ShellOnFakes::itemNamed(card, QStringLiteral("resumeAutomaticReview"));
    ASSERT_NE(recovery, nullptr);
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(recovery->isVisible());
    const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const QRectF shown = recovery->mapRectToScene(QRectF(0, 0, recovery->width(), recovery->height()));
    EXPECT_TRUE(cardArea.contains(shown)) << "the reason and Resume are in view: " << shown.y() << " in "
                                          << cardArea.top() << "…" << cardArea.bottom();
    EXPECT_TRUE(resume->hasActiveFocus());
    const auto texts = fixtures::ShellOnFakes::textsUnder(recovery);
    EXPECT_TRUE(settingsShowsText(
        texts, "Last attempt: The server api.openai.com could not be found. Check the network connection."));
    saveSettingsPicture(shell.picture(), "settings-opened-at-review-recovery");

    // Opened again by its navigation row: the top of the panel.
    shell.delegate->dashboard()->closePanel();
    shell.settle();
    shell.delegate->dashboard()->openPanel(QStringLiteral("Settings"));
    shell.settle();
    card = fixtures::ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("utilityCard"));
    ASSERT_NE(card, nullptr);
    QQuickItem* first = fixtures::ShellOnFakes::itemNamed(card, QStringLiteral("observationSection"));
    ASSERT_NE(first, nullptr);
    const QRectF top = first->mapRectToScene(QRectF(0, 0, first->width(), first->height()));
    EXPECT_TRUE(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).contains(top));
}

TEST(SettingsOffscreenTest, DesktopSettingsAreOfferedOnlyWhereTheDesktopHasThem)
{
    for (const bool has : {true, false}) {
        SCOPED_TRACE(has);
        fixtures::ShellOnFakes shell;
        shell.platform.desktop.setHasPermissionSettings(has);
        shell.launch();
        shell.resizeContent(1180, 2600);
        QQuickItem* panel = shell.panel("SettingsPanel", true);
        ASSERT_NE(panel, nullptr);
        QQuickItem* open = fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Open desktop settings"));
        EXPECT_EQ(open != nullptr, has);
        // While the first access check runs, Tab starts at the first
        // control shown that takes it.
        ASSERT_TRUE(shell.model().isCheckingPermission());
        auto* first = panel->property("firstFocusable").value<QQuickItem*>();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first == open, has);
        if (has) {
            pressSettingsButton(shell, panel, "Open desktop settings");
            EXPECT_EQ(shell.platform.desktop.permissionSettingsOpenCount(), 1);
        }
        shell.platform.settle(shell.model());
    }
}

TEST(SettingsOffscreenTest, TabGoesThroughEveryControlInOrderAndEachHasAName)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 2600);
    QQuickItem* panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);
    // While the first access check runs, Tab starts at the first control
    // that takes it.
    ASSERT_TRUE(shell.model().isCheckingPermission());
    EXPECT_EQ(panel->property("firstFocusable").value<QQuickItem*>(),
        fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Open desktop settings")));
    shell.platform.settle(shell.model());
    shell.settle();
    openSettingsGroups(shell, panel, {"Exclude apps"});

    auto* first = panel->property("firstFocusable").value<QQuickItem*>();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(fixtures::activateWindow(shell.window()));
    first->forceActiveFocus(Qt::TabFocusReason);
    shell.settle();
    ASSERT_TRUE(first->hasActiveFocus());
    std::vector<std::string> names;
    for (int step = 0; step < 40; ++step) {
        QQuickItem* focused = shell.window().activeFocusItem();
        if (focused == nullptr || !panel->isAncestorOf(focused) || (step > 0 && focused == first))
            break;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused);
        names.push_back(accessible ? accessible->text(QAccessible::Name).toStdString() : std::string());
        shell.press(Qt::Key_Tab);
    }
    ASSERT_FALSE(names.empty());
    EXPECT_FALSE(names.front().empty()) << "the observation button";
    names.erase(names.begin());
    // Disabled controls are passed over: no key typed, no observations.
    const std::vector<std::string> expected
        = {"Check access", "Open desktop settings", "Enable", "Show access details", "Automatic review",
            "Include useful screenshots", "OpenAI API key", "Model", "Show sharing details", "Exclude apps",
            "Apps and window-title words to exclude", "Show capture details", "Business knowledge", "History"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fixtures::ShellOnFakes::findAccessible(panel, QStringLiteral("Apps and window-title words to exclude"))
                  ->property("text")
                  .toString(),
        QString())
        << "Tab moved on without typing";
    delete panel;
}

TEST(SettingsOffscreenTest, TheBusinessKnowledgeEditorListsFactsAndItsSheetShowsAnError)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 2600);
    std::vector<BusinessFact> facts;
    for (int index = 0; index < 9; ++index)
        facts.push_back(fixtures::ownerRule("rule-" + std::to_string(index), "k" + std::to_string(index),
            "Invoices over \u00A3" + std::to_string(500 + index) + " need a second approval in Ledger", {"Ledger"},
            1000.0 + index));
    facts.push_back(
        fixtures::observedHint("learned", "observed-field-email", "Customer email field", {"Tally"}, {"obs-1"}, 5000));
    SavedState state = shell.model().state();
    state.businessMemory = fixtures::memoryWithFacts(std::move(facts), "Invoices live in Ledger.");
    shell.model().setState(std::move(state));

    QQuickItem* panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);
    openSettingsGroups(shell, panel, {"Business knowledge", "Saved details (10)"});
    saveSettingsSections(shell, panel, "business-knowledge-", {"businessSection"});
    auto texts = fixtures::ShellOnFakes::textsUnder(panel);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Forget"), 8);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Confirm"), 0) << "the learned field is the tenth";
    EXPECT_TRUE(settingsShowsText(texts, "Show all"));

    pressSettingsButton(shell, panel, "Show all");
    saveSettingsSections(shell, panel, "business-knowledge-all-facts-", {"businessSection"});
    texts = fixtures::ShellOnFakes::textsUnder(panel);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Forget"), 10);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Confirm"), 1);
    EXPECT_TRUE(settingsShowsText(texts, "Seen in your work \u00B7 not confirmed"));
    EXPECT_TRUE(settingsShowsText(texts, "Show fewer"));

    auto* editor = panel->findChild<QQuickItem*>(QStringLiteral("businessKnowledgeEditor"));
    ASSERT_NE(editor, nullptr);
    pressSettingsButton(shell, panel, "Edit notes");
    EXPECT_TRUE(editor->property("editing").toBool());
    auto* sheet = editor->property("notesSheet").value<QQuickWindow*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 540);
    EXPECT_EQ(sheet->flags() & Qt::Dialog, Qt::Dialog);
    EXPECT_EQ(sheet->modality(), Qt::WindowModal);
    EXPECT_EQ(sheet->transientParent(), &shell.window());
    QQuickItem* notes
        = fixtures::ShellOnFakes::findAccessible(sheet->contentItem(), QStringLiteral("Business knowledge notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->property("text").toString(), QStringLiteral("Invoices live in Ledger."));
    shell.settle();
    saveSettingsPicture(sheet->grabWindow(), "business-notes-editing");

    // The scope's folder turns into a file: the save fails, the sheet stays.
    const std::filesystem::path folder = shell.model().store()->directory();
    const std::filesystem::path aside = folder.string() + ".aside";
    std::filesystem::rename(folder, aside);
    fixtures::writeTextFile(folder, "not a folder");
    notes->setProperty("text", QStringLiteral("Orders ship from Leeds."));
    pressSettingsButton(shell, sheet->contentItem(), "Save");
    EXPECT_TRUE(sheet->isVisible());
    const std::string error = editor->property("error").toString().toStdString();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(settingsShowsText(fixtures::ShellOnFakes::textsUnder(sheet->contentItem()), error));
    EXPECT_FALSE(settingsShowsText(fixtures::ShellOnFakes::textsUnder(panel), error)) << "shown in the sheet only";
    saveSettingsPicture(sheet->grabWindow(), "business-notes-error");

    // Escape asks before the typed change goes; Escape again keeps it,
    // "Discard" throws it away: nothing saved, the message moves below the
    // list.
    ASSERT_TRUE(fixtures::activateWindow(*sheet));
    QTest::keyClick(sheet, Qt::Key_Escape);
    shell.settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(settingsShowsText(
        fixtures::ShellOnFakes::textsUnder(sheet->contentItem()), "Discard your changes to the notes?"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    shell.settle();
    EXPECT_TRUE(editor->property("editing").toBool());
    EXPECT_FALSE(editor->property("askingToDiscard").toBool());
    EXPECT_EQ(notes->property("text").toString(), QStringLiteral("Orders ship from Leeds."));
    EXPECT_TRUE(notes->hasActiveFocus()) << "the keyboard is back in the notes";
    QTest::keyClick(sheet, Qt::Key_Escape);
    shell.settle();
    pressSettingsButton(shell, sheet->contentItem(), "Discard");
    EXPECT_FALSE(editor->property("editing").toBool());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(settingsShowsText(fixtures::ShellOnFakes::textsUnder(panel), error));
    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);
    EXPECT_EQ(shell.model().state().businessMemory->notes, "Invoices live in Ledger.");
    delete panel;
}

} // namespace
} // namespace skeinwell
