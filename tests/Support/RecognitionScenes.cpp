#include "tests/Support/RecognitionScenes.hpp"

#include <algorithm>
#include <stdexcept>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>


namespace skeinwell::fixtures {

namespace {

struct Palette {
    std::uint32_t background;
    std::uint32_t panel; // fields, cards, bubbles
    std::uint32_t text;
    std::uint32_t muted; // labels, times
    std::uint32_t border;
    std::uint32_t accent; // buttons, header rows
    std::uint32_t accentText;
};

constexpr Palette light{0xFFFFFF, 0xF4F5F7, 0x1E1E1E, 0x5F6368, 0xC4C7CC, 0x1A73E8, 0xFFFFFF};
constexpr Palette dark{0x1E1F22, 0x2B2D31, 0xDCDDDE, 0x9A9CA0, 0x4A4D52, 0x3B82F6, 0xFFFFFF};

QFont sceneFont(const SceneText& text)
{
    QFont font(text.mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(text.pixelSize);
    font.setBold(text.bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int advance(const SceneText& text)
{
    return QFontMetrics(sceneFont(text)).horizontalAdvance(QString::fromStdString(text.text));
}

// Builds a scene row by row; every row's cells become one truth line.
class SceneBuilder {
public:
    SceneBuilder(std::string name, int width, int height, const Palette& palette)
    {
        m_scene.name = std::move(name);
        m_scene.width = width;
        m_scene.height = height;
        m_scene.background = palette.background;
        m_scene.caretColour = palette.text;
    }

    void box(PixelRect rect, std::uint32_t fill, std::optional<std::uint32_t> border = std::nullopt)
    {
        m_scene.boxes.push_back({rect, fill, border});
    }
    // One row of cells; returns the index of its first text.
    std::size_t row(const std::vector<SceneText>& cells)
    {
        const std::size_t first = m_scene.texts.size();
        std::string line;
        for (const auto& cell : cells) {
            m_scene.texts.push_back(cell);
            line += (line.empty() ? "" : " ") + cell.text;
        }
        m_scene.truth.push_back(line);
        return first;
    }
    // A caret after the text at `index`.
    void caretAfter(std::size_t index)
    {
        const SceneText& text = m_scene.texts[index];
        const int height = QFontMetrics(sceneFont(text)).height();
        m_scene.caret = PixelRect{text.x + advance(text) + 2, text.top, 1, height};
        m_scene.caretText = index;
    }
    RecognitionScene take() { return std::move(m_scene); }

private:
    RecognitionScene m_scene;
};

SceneText textAt(std::string text, int x, int top, std::uint32_t colour, int pixelSize = 14)
{
    return {.text = std::move(text), .x = x, .top = top, .pixelSize = pixelSize, .colour = colour};
}

RecognitionScene form(const std::string& name, const Palette& p)
{
    SceneBuilder b(name, 900, 620, p);
    b.row({{.text = "New customer order", .x = 32, .top = 24, .pixelSize = 20, .colour = p.text, .bold = true}});
    const std::vector<std::pair<std::string, std::string>> fields = {{"Customer name", "Jane Whitfield"},
        {"Company", "Northwind Garden Supplies"}, {"Order number", "PO-58213"}, {"Delivery date", "14 March 2027"},
        {"Street", "Harbour Road 12"}, {"City", "Bristol"}, {"Quantity", "240"}, {"Payment terms", "30 days net"},
        {"Reference", "Spring catalogue"}};
    int top = 80;
    std::size_t focused = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        b.box({220, top - 8, 420, 32}, p.panel, p.border);
        const auto first = b.row({textAt(fields[i].first, 32, top, p.muted), textAt(fields[i].second, 232, top, p.text)});
        if (i == 2)
            focused = first + 1;
        top += 48;
    }
    b.caretAfter(focused);
    b.box({220, top, 120, 36}, p.accent);
    b.box({360, top, 120, 36}, p.panel, p.border);
    b.row({textAt("Save order", 244, top + 10, p.accentText), textAt("Cancel", 394, top + 10, p.text)});
    return b.take();
}

RecognitionScene table(const std::string& name, const Palette& p)
{
    SceneBuilder b(name, 1180, 780, p);
    const int columns[] = {24, 160, 470, 700};
    const int quantityRight = 900;
    const int amountRight = 1120;
    b.box({16, 12, 1148, 26}, p.accent);
    b.row({textAt("Order", columns[0], 16, p.accentText), textAt("Customer", columns[1], 16, p.accentText),
        textAt("Status", columns[2], 16, p.accentText), textAt("Warehouse", columns[3], 16, p.accentText),
        {.text = "Quantity", .x = quantityRight, .top = 16, .colour = p.accentText, .rightAligned = true},
        {.text = "Amount", .x = amountRight, .top = 16, .colour = p.accentText, .rightAligned = true}});
    const char* customers[] = {"Harbour Foods", "Linden & Co", "Maple Street Bakery", "Orchard Logistics",
        "Bluebell Florists", "Castle Hardware", "Riverside Dental", "Summit Outdoor"};
    const char* statuses[] = {"Open", "Shipped", "Waiting", "Invoiced", "Closed"};
    const char* warehouses[] = {"Leeds", "Bristol", "Dover", "York"};
    for (int i = 0; i < 30; ++i) {
        const int top = 44 + i * 24;
        if (i % 2 == 1)
            b.box({16, top - 4, 1148, 24}, p.panel);
        const int quantity = (i * 37 + 5) % 480 + 1;
        const std::string amount = std::to_string((i * 731 + 120) % 9000 + 100) + "." + std::to_string(10 + (i * 7) % 90);
        b.row({textAt("SO-" + std::to_string(4100 + i * 3), columns[0], top, p.text),
            textAt(customers[i % 8], columns[1], top, p.text), textAt(statuses[(i * 3) % 5], columns[2], top, p.text),
            textAt(warehouses[i % 4], columns[3], top, p.text),
            {.text = std::to_string(quantity), .x = quantityRight, .top = top, .colour = p.text, .rightAligned = true},
            {.text = amount, .x = amountRight, .top = top, .colour = p.text, .rightAligned = true}});
    }
    return b.take();
}

RecognitionScene code(const std::string& name, const Palette& p)
{
    SceneBuilder b(name, 1100, 660, p);
    const std::vector<std::string> lines = {"#include <vector>", "#include <string>", "",
        "struct Invoice {", "    std::string customer;", "    int quantity = 0;", "    double amount = 0;", "};", "",
        "double totalDue(const std::vector<Invoice>& invoices)", "{", "    double total = 0;",
        "    for (const auto& invoice : invoices) {", "        if (invoice.quantity > 0)",
        "            total += invoice.amount;", "    }", "    return total;", "}", "",
        "int main() { return totalDue({}) > 0 ? 1 : 0; }"};
    int top = 16;
    for (const auto& line : lines) {
        if (!line.empty())
            b.row({{.text = line, .x = 24, .top = top, .pixelSize = 15, .colour = p.text, .mono = true}});
        top += 22;
    }
    return b.take();
}

RecognitionScene chat(const std::string& name, const Palette& p)
{
    SceneBuilder b(name, 1100, 660, p);
    const std::vector<std::tuple<std::string, std::string, std::string>> messages = {
        {"Alice Moreau", "09:14", "Morning! Did the Bristol delivery arrive yesterday?"},
        {"Tom Becker", "09:16", "Yes, all forty boxes. Two were damaged, I sent photos to the supplier."},
        {"Alice Moreau", "09:17", "Thanks. Can you raise a credit note for the damaged ones?"},
        {"Tom Becker", "09:21", "Done, credit note CN-3318 is waiting for your approval."},
        {"Priya Shah", "09:30", "Reminder: the planning call moves to Thursday at 15:00."},
        {"Alice Moreau", "09:32", "Approved. Please update the tracker before the call."},
        {"Tom Becker", "09:35", "Will do. I also added the new price list to the shared folder."},
    };
    int top = 24;
    for (const auto& [who, when, what] : messages) {
        b.row({{.text = who, .x = 40, .top = top, .colour = p.text, .bold = true}, textAt(when, 180, top, p.muted, 12)});
        b.box({32, top + 22, 760, 34}, p.panel);
        b.row({textAt(what, 44, top + 31, p.text)});
        top += 80;
    }
    return b.take();
}

RecognitionScene dashboard(const std::string& name, const Palette& p)
{
    SceneBuilder b(name, 1200, 560, p);
    b.row({{.text = "Sales overview", .x = 32, .top = 24, .pixelSize = 22, .colour = p.text, .bold = true}});
    const std::vector<std::pair<std::string, std::string>> tiles = {{"Open orders", "1,284"},
        {"Revenue this month", "48,920 EUR"}, {"Late shipments", "17"}, {"New customers", "212"},
        {"Average basket", "86.40 EUR"}, {"Returns", "3.1 %"}};
    for (int r = 0; r < 2; ++r) {
        const int top = 90 + r * 200;
        std::vector<SceneText> labels;
        std::vector<SceneText> values;
        for (int c = 0; c < 3; ++c) {
            const int x = 32 + c * 380;
            b.box({x, top, 350, 160}, p.panel, p.border);
            const auto& [label, value] = tiles[r * 3 + c];
            labels.push_back(textAt(label, x + 24, top + 24, p.muted));
            values.push_back({.text = value, .x = x + 24, .top = top + 64, .pixelSize = 32, .colour = p.text, .bold = true});
        }
        b.row(labels);
        b.row(values);
    }
    return b.take();
}

std::vector<std::string> sceneParagraphs()
{
    return {
        "Invoice review for the northern region. Please check every open order against the supplier list before "
        "the end of the week, and mark the ones that still need a signed delivery note.",
        "The warehouse reported three late shipments on Monday. Each one needs a new delivery date, a short note "
        "for the customer and an updated entry in the planning sheet. Orders that are more than ten days late are "
        "moved to the priority list, where the team lead reviews them every morning.",
        "When a customer asks for a refund, copy the order number from the confirmation message, open the payment "
        "record, and compare the amount with the invoice. If the two amounts differ, write the difference in the "
        "comment field and ask finance to approve the change before you send the refund.",
        "Monthly figures are exported on the first working day. Download the report, remove the test accounts, "
        "and paste the remaining rows into the summary table. Check that the totals for each country match the "
        "numbers shown in the dashboard, then save the file under the name of the new month.",
        "New suppliers must send their tax number, their bank details and a signed copy of the framework contract. "
        "Until all three documents arrive, their invoices stay on hold and nobody should approve a payment.",
        "Meeting notes from the planning call: the spring catalogue goes to print in four weeks, the photographs "
        "for the garden range are still missing, and the price list has to be checked again after the last "
        "change in shipping costs. Everyone should update their tasks in the tracker by Thursday.",
        "Customer support handled two hundred tickets last week. Most questions were about delivery times, "
        "changes to existing orders and forgotten logins. Answers that we send often should be saved as templates "
        "so that the next person can reuse them without typing the same text again.",
        "Before closing the quarter, reconcile the bank statements with the ledger, list every unmatched payment, "
        "and send the list to the auditor together with the signed summary of open invoices.",
    };
}

RecognitionScene prose(const std::string& name, int width, int height, int pixelSize, const Palette& p)
{
    SceneBuilder b(name, width, height, p);
    const SceneText probe{.pixelSize = pixelSize};
    const QFontMetrics metrics(sceneFont(probe));
    const int lineHeight = metrics.lineSpacing() + pixelSize / 4;
    int top = 16;
    for (const auto& paragraph : sceneParagraphs()) {
        QString line;
        const auto addLine = [&](const QString& text) {
            if (top + lineHeight > height - 16)
                return false;
            b.row({textAt(text.toStdString(), 24, top, p.text, pixelSize)});
            top += lineHeight;
            return true;
        };
        for (const auto& word : QString::fromStdString(paragraph).split(' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (metrics.horizontalAdvance(candidate) <= width - 48 || line.isEmpty()) {
                line = candidate;
                continue;
            }
            if (!addLine(line))
                return b.take();
            line = word;
        }
        if (!line.isEmpty() && !addLine(line))
            return b.take();
        top += lineHeight / 2;
    }
    return b.take();
}

// A dark navigation sidebar beside a light page of text.
RecognitionScene mixed(const std::string& name)
{
    SceneBuilder b(name, 1200, 700, light);
    b.box({0, 0, 240, 700}, dark.background);
    const std::vector<std::string> navigation
        = {"Inbox", "Orders", "Customers", "Invoices", "Reports", "Settings"};
    const std::vector<std::string> page = {"Orders waiting for approval", "Harbour Foods ordered 240 seed trays",
        "Castle Hardware asked for a new delivery date", "Linden & Co paid invoice INV-2231",
        "Summit Outdoor changed the billing address", "Riverside Dental cancelled order SO-4127"};
    for (std::size_t i = 0; i < page.size(); ++i) {
        const int top = 40 + static_cast<int>(i) * 56;
        b.row({textAt(navigation[i], 32, top, dark.text, 15), textAt(page[i], 280, top, light.text, 15)});
    }
    return b.take();
}

RecognitionScene makeScene(std::string_view name)
{
    if (name == "form-light")
        return form("form-light", light);
    if (name == "form-dark")
        return form("form-dark", dark);
    if (name == "table-light")
        return table("table-light", light);
    if (name == "code-light")
        return code("code-light", light);
    if (name == "code-dark")
        return code("code-dark", dark);
    if (name == "chat-light")
        return chat("chat-light", light);
    if (name == "chat-dark")
        return chat("chat-dark", dark);
    if (name == "dashboard-light")
        return dashboard("dashboard-light", light);
    if (name == "dashboard-dark")
        return dashboard("dashboard-dark", dark);
    if (name == "small-9pt")
        return prose("small-9pt", 1000, 560, 12, light);
    if (name == "wide-1900")
        return prose("wide-1900", 1900, 1000, 16, light);
    return mixed("sidebar-mixed");
}

QColor qColour(std::uint32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The text with its last character changed, as one typed key would.
std::string editedText(std::string text)
{
    if (!text.empty())
        text.back() = text.back() == '3' ? '4' : '3';
    return text;
}

} // namespace

const std::vector<std::string>& recognitionSceneNames()
{
    static const std::vector<std::string> names = {"form-light", "form-dark", "table-light", "code-light",
        "code-dark", "chat-light", "chat-dark", "dashboard-light", "dashboard-dark", "small-9pt", "wide-1900",
        "sidebar-mixed"};
    return names;
}

const std::vector<RecognitionScene>& recognitionScenes()
{
    static const std::vector<RecognitionScene> scenes = [] {
        std::vector<RecognitionScene> made;
        for (const auto& name : recognitionSceneNames())
            made.push_back(makeScene(name));
        return made;
    }();
    return scenes;
}

const RecognitionScene& recognitionScene(std::string_view name)
{
    for (const auto& scene : recognitionScenes()) {
        if (scene.name == name)
            return scene;
    }
    throw std::out_of_range("no recognition scene " + std::string(name));
}

void paintScene(QPainter& painter, const RecognitionScene& scene, bool caretShown, bool edited)
{
    painter.fillRect(0, 0, scene.width, scene.height, qColour(scene.background));
    for (const auto& box : scene.boxes) {
        const QRect rect(box.rect.x, box.rect.y, box.rect.width, box.rect.height);
        painter.fillRect(rect, qColour(box.fill));
        if (box.border) {
            painter.setPen(qColour(*box.border));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t i = 0; i < scene.texts.size(); ++i) {
        SceneText text = scene.texts[i];
        if (edited && scene.caret && i == scene.caretText)
            text.text = editedText(text.text);
        const QFont font = sceneFont(text);
        painter.setFont(font);
        painter.setPen(qColour(text.colour));
        const int x = text.rightAligned ? text.x - advance(text) : text.x;
        painter.drawText(x, text.top + QFontMetrics(font).ascent(), QString::fromStdString(text.text));
    }
    if (caretShown && scene.caret)
        painter.fillRect(scene.caret->x, scene.caret->y, scene.caret->width, scene.caret->height,
            qColour(scene.caretColour));
}

std::uint64_t sceneDigest(const QImage& image)
{
    return pixelDigest(image.width(), image.height(),
        [&image](int x, int y) { return static_cast<std::uint32_t>(image.pixel(x, y) & 0xFFFFFF); });
}

std::string sceneTruth(const RecognitionScene& scene)
{
    std::string text;
    for (const auto& line : scene.truth)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace skeinwell::fixtures
