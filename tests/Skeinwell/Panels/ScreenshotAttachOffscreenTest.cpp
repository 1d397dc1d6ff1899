#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QQuickItem>
#include <QTest>
#include <QWindow>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/App/QtImageImport.hpp"
#include "Skeinwell/App/ScreenshotFileDialog.hpp"
#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

// The shell with the application's importer and one observation, "a1", in
// the history; files to pick are written to its temporary folder.
class AttachingShell {
public:
    AttachingShell()
    {
        shell.platform.imageImport = &importer;
        shell.launch();
        shell.resizeContent(1040, 620);
        SavedState state = shell.model().state();
        state.activities = sharedActivities({fixtures::screenshotObservation("a1", 100)});
        shell.model().setState(state);
        shell.delegate->dashboard()->openPanel(QStringLiteral("Activity"));
    }

    // Presses the first "Attach screenshot" button of the Activity panel,
    // once the panel shows it, and waits for the chooser.
    void pressAttach()
    {
        QQuickItem* button = shell.awaitAccessible(QStringLiteral("Attach screenshot"));
        ASSERT_NE(button, nullptr);
        QMetaObject::invokeMethod(button, "clicked");
        fixtures::ShellOnFakes::waitFor([] { return !shownDialogs().empty(); });
    }

    // Every file dialog on screen.
    static std::vector<QFileDialog*> shownDialogs()
    {
        std::vector<QFileDialog*> dialogs;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                dialogs.push_back(dialog);
        return dialogs;
    }

    std::filesystem::path folder() const { return shell.platform.folder.path(); }

    QtImageImport importer;
    fixtures::ShellOnFakes shell;
};

TEST(ScreenshotAttachOffscreenTest, TheAttachButtonOpensTheChooserAndItsAnswerReachesTheModel)
{
    struct Case {
        const char* name;
        // Writes the file to pick, or none to cancel.
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> file;
        std::optional<std::string> error;
        std::size_t attached;
    };
    const std::vector<Case> cases{
        {"a PNG",
            [](const std::filesystem::path& folder) {
                QImage picture(120, 60, QImage::Format_RGB32);
                picture.fill(Qt::darkGreen);
                picture.save(QString::fromStdString((folder / "Shot.PNG").string()), "PNG");
                return std::optional(folder / "Shot.PNG");
            },
            std::nullopt, 1},
        {"the chooser cancelled", [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); },
            std::nullopt, 0},
        {"a text file named as an image",
            [](const std::filesystem::path& folder) {
                fixtures::writeTextFile(folder / "notes.png", "Invoice 88 paid in full\n");
                return std::optional(folder / "notes.png");
            },
            "This image could not be opened.", 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        AttachingShell attaching;
        attaching.pressAttach();
        const std::vector<QFileDialog*> dialogs = AttachingShell::shownDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        QFileDialog& dialog = *dialogs.front();
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(dialog.nameFilters().constFirst().contains(QStringLiteral("*.heic")));
        EXPECT_TRUE(dialog.nameFilters().constFirst().contains(QStringLiteral("*.JPG")));
        ASSERT_NE(dialog.windowHandle(), nullptr);
        EXPECT_EQ(dialog.windowHandle()->transientParent(), &attaching.shell.window());
        const auto* message = dialog.findChild<QLabel*>(QStringLiteral("screenshotPickerMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text().toStdString(),
            "Choose a screenshot to link to this observation. It stays local until selected for analysis.");

        // A second press while it is open opens no second chooser.
        attaching.pressAttach();
        attaching.shell.settle();
        EXPECT_EQ(AttachingShell::shownDialogs().size(), 1u);

        if (const std::optional<std::filesystem::path> file = item.file(attaching.folder())) {
            // Typed into the file name field and confirmed, as the user does.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(file->string()));
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            dialog.reject();
        }
        AppModel& model = attaching.shell.model();
        // The picked file is read and stored away from the GUI thread.
        fixtures::ShellOnFakes::waitFor([&] {
            return AttachingShell::shownDialogs().empty()
                && (model.screenshots().size() == item.attached && model.error() == item.error);
        });
        EXPECT_TRUE(AttachingShell::shownDialogs().empty());
        EXPECT_EQ(model.error(), item.error);
        ASSERT_EQ(model.screenshots().size(), item.attached);
        if (item.attached == 0)
            continue;
        EXPECT_EQ(model.screenshots().front().observationID, "a1");
        const std::optional<RasterImage> stored = decodeJpeg(model.screenshots().front().data);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width(), 120);
        EXPECT_EQ(stored->height(), 60);
        ASSERT_NE(model.store(), nullptr);
        EXPECT_EQ(model.store()->loadImages().size(), 1u);
    }
}

TEST(ScreenshotAttachOffscreenTest, AChooserStillOpenWhenTheShellCloses)
{
    AttachingShell attaching;
    attaching.pressAttach();
    ASSERT_EQ(AttachingShell::shownDialogs().size(), 1u);
    attaching.shell.delegate.reset();
    EXPECT_TRUE(AttachingShell::shownDialogs().empty());
}

} // namespace
} // namespace skeinwell
