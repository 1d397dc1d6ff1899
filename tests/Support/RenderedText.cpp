#include "tests/Support/RenderedText.hpp"
#include <array>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "tests/Support/RecognitionScenes.hpp"

namespace skeinwell::fixtures {

// Fonts need a GUI application; the offscreen platform needs no display.
void ensureRenderingApplication()
{
    if (QGuiApplication::instance())
        return;
    // Only this process's application is offscreen: programs the tests start
    // later must still open windows on the session's display.
    const char* previous = std::getenv("QT_QPA_PLATFORM");
    const std::string restore = previous ? previous : "";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "rendered-text";
    static char* argv[] = {name, nullptr};
    static auto* application = new QGuiApplication(argc, argv);
    (void)application;
    if (previous)
        setenv("QT_QPA_PLATFORM", restore.c_str(), 1);
    else
        unsetenv("QT_QPA_PLATFORM");
}

namespace {

QFont renderingFont(int pixelSize)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

RasterImage rasterFromQImage(const QImage& image)
{
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const auto* bytes = converted.constBits();
    const auto size = static_cast<std::size_t>(converted.sizeInBytes());
    return *RasterImage::fromPixels(converted.width(), converted.height(),
        static_cast<std::size_t>(converted.bytesPerLine()), std::span<const std::uint8_t>(bytes, size));
}

struct PlacedLine {
    std::string text;
    int top;
};

RenderedText drawPlacedLines(const std::vector<PlacedLine>& placed, int width, int height, int pixelSize)
{
    ensureRenderingApplication();
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::white);
    const QFont font = renderingFont(pixelSize);
    const QFontMetrics metrics(font);
    RenderedText rendered;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (const auto& line : placed) {
            const QString text = QString::fromStdString(line.text);
            painter.drawText(16, line.top + metrics.ascent(), text);
            rendered.lines.push_back(
                {line.text, {16, line.top, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()}});
        }
    }
    rendered.image = rasterFromQImage(canvas);
    return rendered;
}

std::vector<std::string> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : plainQuotes(text)) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string plainQuotes(std::string_view text)
{
    static const std::map<std::string, std::string> replacements = {
        {"\u2018", "'"}, {"\u2019", "'"}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u2013", "-"}, {"\u2014", "-"}};
    std::string result(text);
    for (const auto& [from, to] : replacements) {
        for (auto at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
            result.replace(at, from.size(), to);
    }
    return result;
}

void fillWhite(RasterImage& image, const PixelRect& area, Rgba fill)
{
    const PixelRect inside = intersection(area, {0, 0, image.width(), image.height()});
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            if (image.pixel(x, y) == std::array<std::uint8_t, 4>{255, 255, 255, 255})
                image.fill({x, y, 1, 1}, fill);
        }
    }
}

RenderedText renderLinesAt(
    const std::vector<std::string>& lines, const std::vector<int>& tops, int width, int height, int pixelSize)
{
    std::vector<PlacedLine> placed;
    for (std::size_t i = 0; i < lines.size() && i < tops.size(); ++i)
        placed.push_back({lines[i], tops[i]});
    return drawPlacedLines(placed, width, height, pixelSize);
}

RenderedText renderTerminal(const std::vector<std::string>& lines, int width, int height)
{
    ensureRenderingApplication();
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::white);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    constexpr int left = 2;
    RenderedText rendered;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int top = 2;
        for (const auto& line : lines) {
            const QString text = QString::fromStdString(line);
            painter.drawText(left, top + metrics.ascent(), text);
            rendered.lines.push_back({line, {left, top, metrics.horizontalAdvance(text), terminalLinePitch}});
            top += terminalLinePitch;
        }
        const int cursorTop = 2 + terminalLinePitch * std::max(0, int(lines.size()) - 1);
        const int cursorLeft = left + (lines.empty() ? 0 : metrics.horizontalAdvance(QString::fromStdString(lines.back())));
        painter.fillRect(cursorLeft, cursorTop, metrics.horizontalAdvance(QLatin1Char('m')), terminalLinePitch, Qt::black);
    }
    rendered.image = rasterFromQImage(canvas);
    return rendered;
}

RenderedText renderPage(const std::vector<std::string>& paragraphs, int width, int height, int pixelSize)
{
    ensureRenderingApplication();
    const QFontMetrics metrics(renderingFont(pixelSize));
    const int lineHeight = metrics.lineSpacing() + 4;
    const int usable = width - 32;
    std::vector<PlacedLine> placed;
    int top = 16;
    for (const auto& paragraph : paragraphs) {
        for (auto& line : wrappedLines(paragraph, metrics, usable)) {
            if (top + lineHeight > height - 16)
                return drawPlacedLines(placed, width, height, pixelSize);
            placed.push_back({std::move(line), top});
            top += lineHeight;
        }
        top += lineHeight;
    }
    return drawPlacedLines(placed, width, height, pixelSize);
}

std::vector<std::string> officeParagraphs()
{
    return {
        "Invoice review for the northern region. Please check every open order against the supplier list before "
        "the end of the week, and mark the ones that still need a signed delivery note.",
        "Send questions about this batch to accounts.team@example.com and copy the regional manager.",
        "Total: 42",
        "The warehouse reported three late shipments on Monday. Each one needs a new delivery date, a short note "
        "for the customer and an updated entry in the planning sheet. Orders that are more than ten days late are "
        "moved to the priority list, where the team lead reviews them every morning.",
        "When a customer asks for a refund, copy the order number from the confirmation message, open the payment "
        "record, and compare the amount with the invoice. If the two amounts differ, write the difference in the "
        "comment field and ask finance to approve the change before you send the refund.",
        "Monthly figures are exported on the first working day. Download the report, remove the test accounts, "
        "and paste the remaining rows into the summary table. Check that the totals for each country match the "
        "numbers shown in the dashboard, then save the file under the new month's name.",
        "New suppliers must send their tax number, their bank details and a signed copy of the framework contract. "
        "Until all three documents arrive, their invoices stay on hold and nobody should approve a payment.",
        "Meeting notes from the planning call: the spring catalogue goes to print in four weeks, the photographs "
        "for the garden range are still missing, and the price list has to be checked again after the last "
        "change in shipping costs. Everyone should update their tasks in the tracker by Thursday.",
        "Customer support handled two hundred tickets last week. Most questions were about delivery times, "
        "changes to existing orders and forgotten logins. Answers that we send often should be saved as templates so "
        "that the next person can reuse them without typing the same text again.",
        "Before closing the quarter, reconcile the bank statements with the ledger, list every unmatched payment, "
        "and send the list to the auditor together with the signed summary of open invoices.",
    };
}

std::string renderedText(const RenderedText& rendered)
{
    std::string text;
    for (const auto& line : rendered.lines) {
        if (!text.empty())
            text += '\n';
        text += line.text;
    }
    return text;
}

double wordAccuracy(std::string_view expected, std::string_view recognized)
{
    const auto expectedWords = wordsOf(expected);
    if (expectedWords.empty())
        return 1;
    std::map<std::string, int> available;
    for (auto& word : wordsOf(recognized))
        ++available[word];
    std::size_t found = 0;
    for (const auto& word : expectedWords) {
        auto it = available.find(word);
        if (it != available.end() && it->second > 0) {
            --it->second;
            ++found;
        }
    }
    return static_cast<double>(found) / static_cast<double>(expectedWords.size());
}

RasterImage renderScene(const RecognitionScene& scene, bool caretShown, bool edited)
{
    ensureRenderingApplication();
    QImage canvas(scene.width, scene.height, QImage::Format_RGBA8888_Premultiplied);
    {
        QPainter painter(&canvas);
        paintScene(painter, scene, caretShown, edited);
    }
    return rasterFromQImage(canvas);
}

namespace {

// Edit distance over the characters, divided by the expected text's length.
double editDistanceRate(const QString& expected, const QString& found)
{
    if (expected.isEmpty())
        return found.isEmpty() ? 0 : 1;
    // One row of the edit-distance table at a time.
    std::vector<int> previous(static_cast<std::size_t>(found.size()) + 1);
    std::vector<int> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= found.size(); ++j) {
            const auto at = static_cast<std::size_t>(j);
            const int substitution = previous[at - 1] + (expected[i - 1] == found[j - 1] ? 0 : 1);
            current[at] = std::min({previous[at] + 1, current[at - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return double(previous.back()) / double(expected.size());
}

// The text's lines with plain quotes, each line's runs of white space made
// one space and trimmed; blank lines left out.
QStringList normalizedLines(std::string_view text)
{
    QStringList lines;
    for (const auto& line : QString::fromStdString(plainQuotes(text)).split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.push_back(simple);
    }
    return lines;
}

} // namespace

double characterErrorRate(std::string_view truth, std::string_view recognized)
{
    return editDistanceRate(QString::fromStdString(plainQuotes(truth)).simplified(),
        QString::fromStdString(plainQuotes(recognized)).simplified());
}

double lineAwareErrorRate(std::string_view truth, std::string_view recognized)
{
    return editDistanceRate(
        normalizedLines(truth).join(QLatin1Char('\n')), normalizedLines(recognized).join(QLatin1Char('\n')));
}

double rowsFoundWhole(std::string_view truth, std::string_view recognized)
{
    const QStringList expected = normalizedLines(truth);
    if (expected.isEmpty())
        return 1;
    std::map<QString, int> available;
    for (const auto& line : normalizedLines(recognized))
        ++available[line];
    int found = 0;
    for (const auto& line : expected) {
        auto it = available.find(line);
        if (it != available.end() && it->second > 0) {
            --it->second;
            ++found;
        }
    }
    return double(found) / double(expected.size());
}

double numberAccuracy(std::string_view truth, std::string_view recognized)
{
    std::string numbers;
    for (const auto& word : wordsOf(truth)) {
        if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            numbers += word + ' ';
    }
    return wordAccuracy(numbers, recognized);
}

} // namespace skeinwell::fixtures
