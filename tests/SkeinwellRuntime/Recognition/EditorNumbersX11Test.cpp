#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/ScenePass.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

extern char** environ;

// Amounts, dates and phone numbers, German, and the caret, in a real editor
// (Mousepad, in its default monospaced font), read through the capture pass
// with the real recogniser on the session's X server.
namespace skeinwell {
namespace {

const char* const mousepad = "/usr/bin/mousepad";

// Mousepad showing one file, as the application in front; ended with the
// fixture.
class MousepadProcess {
public:
    explicit MousepadProcess(const std::filesystem::path& file)
    {
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>(mousepad), const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&m_pid, mousepad, nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~MousepadProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    MousepadProcess(const MousepadProcess&) = delete;
    MousepadProcess& operator=(const MousepadProcess&) = delete;

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// The editor's window once it is in front and two grabs a moment apart
// agree (GTK draws a new window in a few frames).
bool settledInFront(XcbDesktop& desktop, pid_t pid)
{
    std::shared_ptr<const RasterImage> last;
    return fixtures::waitUntil(
        [&] {
            const auto front = desktop.frontApplication();
            if (!front || front->processID != pid)
                return false;
            for (const auto& window : desktop.windowList()) {
                if (window.ownerPID != pid)
                    continue;
                auto grabbed = desktop.grabWindow(window.windowNumber);
                const bool same = grabbed && last && grabbed->width() == last->width()
                    && grabbed->height() == last->height()
                    && std::equal(grabbed->pixels().begin(), grabbed->pixels().end(), last->pixels().begin());
                last = std::move(grabbed);
                if (!same)
                    usleep(300'000);
                return same;
            }
            return false;
        },
        std::chrono::seconds(20));
}

// Mousepad in front, showing a file that holds `text`, read through the
// capture pass whenever asked. The window title shows the file's path: no
// excluded term in it.
class EditorInFront {
public:
    explicit EditorInFront(const std::string& text)
        : m_folder("editor-text"), m_editor(written(m_folder.path() / "notes.txt", text))
    {
        EXPECT_GT(m_editor.pid(), 0);
        EXPECT_TRUE(settledInFront(m_desktop, m_editor.pid()));
    }

    // The text one pass stores, reading the window as one not read before.
    std::string read()
    {
        CaptureMemory memory;
        const auto outcome = fixtures::passWithoutControls(m_desktop, m_recognizer, m_clock, memory);
        EXPECT_TRUE(outcome.observation) << outcome.skipReason.value_or("");
        return outcome.observation ? outcome.observation->activity.text : std::string();
    }

private:
    static std::filesystem::path written(const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream(file) << text;
        return file;
    }

    fixtures::TemporaryFolder m_folder;
    XcbDesktop m_desktop;
    MousepadProcess m_editor;
    ManualClock m_clock;
    fixtures::CountedRecognizer m_recognizer;
};

// The text the capture pass stores from Mousepad showing `rows` below an
// empty first line, where the caret stays, read once; `truth` is set to
// the rows, a line each.
std::string firstReadingOfEditor(const std::vector<std::string>& rows, std::string& truth)
{
    for (const auto& row : rows)
        truth += row + '\n';
    EditorInFront editor('\n' + truth);
    return editor.read();
}

// Every test here needs the editor itself.
class EditorNumbersX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(mousepad))
            GTEST_SKIP() << "Mousepad is not installed (scripts/install-deps installs it)";
    }
};

TEST_F(EditorNumbersX11Test, AmountsPastedIntoAMonospacedEditorKeepTheirDigits)
{
    // Aligned columns, as pasted from a statement: layout analysis cuts
    // these rows at the blanks around their separators. (A date, a phone
    // number and an amount read as "2027 555-0100 100" would look like a
    // card number to the privacy filter, which hides it: the first amount
    // has a thousands separator.)
    const std::vector<std::string> rows = {
        "INV-20400  01.01.2027  555-0100  1,100.00  1000.00",
        "INV-20407  06.02.2027  555-0141  4,331.37  2009.00",
        "INV-20414  11.03.2027  555-0182  8,562.74  3018.00",
        "INV-20421  16.04.2027  555-0223  3,793.11  4027.00",
        "INV-20428  21.05.2027  555-0264  8,024.48  5036.00",
        "INV-2231   14.03.2027  555-0142  1,260.00  1260.00",
        "SO-4130    30.04.2027  555-0907  3,412.00  3412.00",
    };
    std::string truth;
    const std::string text = firstReadingOfEditor(rows, truth);
    EXPECT_GE(fixtures::numberAccuracy(truth, text), 0.95) << text;
}

// German in the editor's monospaced font, read once: English reads "ü" as
// "ii" there ("fiir Kiibelpflanzen"), and the page's first reading already
// stores every word with its accents.
TEST_F(EditorNumbersX11Test, GermanInAMonospacedEditorKeepsItsAccentsFromTheFirstReading)
{
    const std::vector<std::string> rows = {
        "Müller & Söhne GmbH",
        "Königstraße 12, 70173 Stuttgart",
        "1 Blumenerde für Kübelpflanzen 4 12,90 €",
        "2 Gießkanne aus Zink 1 24,50 €",
        "3 Gartenschere mit Überlastschutz 2 18,00 €",
        "Fällig am: 28.03.2027",
        "Bitte überweisen Sie den Betrag bis zum Fälligkeitsdatum.",
    };
    std::string truth;
    const std::string text = firstReadingOfEditor(rows, truth);
    for (const auto& row : rows)
        EXPECT_NE(text.find(row), std::string::npos) << row << "\nin:\n" << text;
}

// Mousepad opens a file with the caret before its first letter, touching
// it. Read as the caret blinks, each reading gives the line alone: the
// caret was read as "[" or "|" before it ("[INV-20400").
TEST_F(EditorNumbersX11Test, TheCaretTouchingALetterIsNotReadWithIt)
{
    const std::string row = "INV-20400 Tom Whitfield 1,250.00";
    EditorInFront editor(row + '\n');
    for (int reading = 0; reading < 5; ++reading) {
        SCOPED_TRACE(reading);
        const std::string text = editor.read();
        const auto at = text.find(row);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << text;
        usleep(300'000);
    }
}

} // namespace
} // namespace skeinwell
