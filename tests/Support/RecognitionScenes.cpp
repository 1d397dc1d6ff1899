#include "tests/Support/RecognitionScenes.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>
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

// `text` broken into lines no wider than `width` in the font of `probe`.
std::vector<std::string> wrapped(const std::string& text, const SceneText& probe, int width)
{
    return wrappedLines(text, QFontMetrics(sceneFont(probe)), width);
}

SceneText rightAt(std::string text, int right, int top, std::uint32_t colour, int pixelSize = 14)
{
    return {.text = std::move(text), .x = right, .top = top, .pixelSize = pixelSize, .colour = colour,
        .rightAligned = true};
}

// A mail window: the message list beside the open message, split by a
// one-pixel rule; the list's rows and the message's lines never align.
RecognitionScene mail(const std::string& name)
{
    const Palette& p = light;
    SceneBuilder b(name, 1200, 700, p);
    b.box({360, 0, 1, 700}, p.border);
    b.box({0, 96, 360, 78}, 0xE8F0FE);
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> list = {
        {"Harbour Foods", "09:41", "Order SO-4127 delivery date", "Could we move the delivery to Friday?"},
        {"Linden & Co", "09:14", "Invoice INV-2231 paid", "Payment of 1,260.00 EUR was sent today."},
        {"Castle Hardware", "Mon", "New price list", "Please find our prices for April attached."},
        {"Riverside Dental", "Mon", "Cancelled order", "We no longer need the second chair."},
        {"Summit Outdoor", "Fri", "Billing address", "Our billing address changes next month."},
        {"Maple Street Bakery", "Thu", "Flour delivery", "Twenty bags arrived, two were torn."},
        {"Orchard Logistics", "Wed", "Pick-up slots", "Slots for next week are now open."},
        {"Bluebell Florists", "Tue", "Spring catalogue", "Thanks for the samples, we will order."},
    };
    int top = 14;
    for (const auto& [from, when, subject, preview] : list) {
        b.row({{.text = from, .x = 20, .top = top, .colour = p.text, .bold = true}, rightAt(when, 340, top, p.muted, 12)});
        b.row({textAt(subject, 20, top + 20, p.text, 13)});
        b.row({textAt(preview, 20, top + 39, p.muted, 12)});
        top += 82;
    }
    b.row({{.text = "Invoice INV-2231 paid", .x = 392, .top = 20, .pixelSize = 20, .colour = p.text, .bold = true}});
    b.row({textAt("From: Linden & Co accounts", 392, 58, p.muted, 13)});
    b.row({textAt("Date: 14 March 2027, 09:14", 392, 78, p.muted, 13)});
    const std::vector<std::string> body = {
        "Hello, we have paid invoice INV-2231 for the March delivery of seed trays and garden tools. The payment "
        "of 1,260.00 EUR left our account this morning and should reach you within two working days.",
        "The remaining amount of 3,412.00 EUR for order SO-4130 will follow at the end of the month, once the "
        "second delivery has been checked. Please send the delivery note with the goods.",
        "If anything is missing, call our accounts desk on 555-0142 and quote the invoice number.",
        "Kind regards, Martha Linden"};
    const SceneText probe{.pixelSize = 15};
    top = 118;
    for (const auto& paragraph : body) {
        for (const auto& line : wrapped(paragraph, probe, 760)) {
            b.row({textAt(line, 392, top, p.text, 15)});
            top += 23;
        }
        top += 14;
    }
    return b.take();
}

// A chat window: a dark channel list beside the light conversation.
RecognitionScene chatChannels(const std::string& name)
{
    SceneBuilder b(name, 1200, 680, light);
    b.box({0, 0, 250, 680}, dark.panel);
    b.row({{.text = "Channels", .x = 20, .top = 18, .pixelSize = 13, .colour = dark.muted, .bold = true}});
    const std::vector<std::string> channels = {"# general", "# orders", "# warehouse", "# invoices", "# planning",
        "# support", "# random"};
    int top = 50;
    for (const auto& channel : channels) {
        b.row({textAt(channel, 20, top, dark.text, 15)});
        top += 31;
    }
    b.row({{.text = "Direct messages", .x = 20, .top = top + 17, .pixelSize = 13, .colour = dark.muted, .bold = true}});
    top += 49;
    for (const std::string who : {"Alice Moreau", "Tom Becker", "Priya Shah"}) {
        b.row({textAt(who, 20, top, dark.text, 15)});
        top += 31;
    }
    const std::vector<std::tuple<std::string, std::string, std::string>> messages = {
        {"Alice Moreau", "09:14", "Did the Bristol delivery arrive yesterday?"},
        {"Tom Becker", "09:16", "Yes, all forty boxes. Two were damaged, photos are in the folder."},
        {"Alice Moreau", "09:17", "Can you raise a credit note for the damaged ones?"},
        {"Tom Becker", "09:21", "Done, credit note CN-3318 is waiting for your approval."},
        {"Priya Shah", "09:30", "The planning call moves to Thursday at 15:00."},
        {"Alice Moreau", "09:32", "Approved. Please update the tracker before the call."},
    };
    top = 27;
    for (const auto& [who, when, what] : messages) {
        b.row({{.text = who, .x = 290, .top = top, .colour = light.text, .bold = true},
            textAt(when, 420, top + 1, light.muted, 12)});
        b.row({textAt(what, 290, top + 23, light.text, 15)});
        top += 75;
    }
    return b.take();
}

// A bordered table as a web page draws one: a grid of one-pixel rules,
// short cells (one-digit quantities) among long ones.
RecognitionScene htmlTable(const std::string& name)
{
    const Palette& p = light;
    SceneBuilder b(name, 980, 460, p);
    b.row({{.text = "Order lines", .x = 24, .top = 18, .pixelSize = 20, .colour = p.text, .bold = true}});
    const int edges[] = {24, 124, 424, 504, 644, 784};
    const int rowHeight = 30;
    const int first = 60;
    const std::vector<std::vector<std::string>> rows = {
        {"Item", "Description", "Qty", "Unit price", "Total"},
        {"A-100", "Seed trays, 40 cells", "12", "3.50", "42.00"},
        {"A-104", "Potting soil 40 l", "4", "8.90", "35.60"},
        {"B-220", "Garden hose 25 m", "1", "29.00", "29.00"},
        {"B-231", "Hose connector", "7", "2.10", "14.70"},
        {"C-305", "Pruning shears", "3", "18.00", "54.00"},
        {"C-310", "Work gloves, size 9", "10", "4.20", "42.00"},
        {"D-401", "Watering can 10 l", "2", "11.50", "23.00"},
        {"D-412", "Plant labels, 100", "5", "1.80", "9.00"},
        {"E-500", "Delivery", "1", "6.00", "6.00"},
    };
    const int tableHeight = rowHeight * static_cast<int>(rows.size());
    b.box({edges[0], first, edges[5] - edges[0] + 1, rowHeight}, 0xF1F3F4);
    for (std::size_t r = 0; r <= rows.size(); ++r)
        b.box({edges[0], first + static_cast<int>(r) * rowHeight, edges[5] - edges[0] + 1, 1}, p.border);
    for (const int x : edges)
        b.box({x, first, 1, tableHeight + 1}, p.border);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int top = first + static_cast<int>(r) * rowHeight + 8;
        std::vector<SceneText> cells;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            SceneText cell = c >= 2 ? rightAt(rows[r][c], edges[c + 1] - 8, top, p.text)
                                    : textAt(rows[r][c], edges[c] + 8, top, p.text);
            cell.bold = r == 0;
            cells.push_back(cell);
        }
        b.row(cells);
    }
    return b.take();
}

// A spreadsheet: column letters, row numbers and short cells in a grid of
// light rules, as a sheet program draws one.
RecognitionScene sheetGrid(const std::string& name)
{
    SceneBuilder b(name, 900, 560, light);
    constexpr std::uint32_t header = 0xEEEEEE;
    constexpr std::uint32_t rule = 0xD0D0D0;
    constexpr std::uint32_t ink = 0x000000;
    const int rowHeader = 40;
    const int columnWidth = 96;
    const int rowHeight = 22;
    const int columns = 8;
    const int rows = 22;
    const int gridWidth = rowHeader + columns * columnWidth;
    b.box({0, 0, gridWidth, rowHeight}, header);
    b.box({0, 0, rowHeader, rowHeight * (rows + 1)}, header);
    for (int r = 0; r <= rows + 1; ++r)
        b.box({0, r * rowHeight, gridWidth, 1}, rule);
    for (int c = 0; c <= columns; ++c)
        b.box({rowHeader + c * columnWidth, 0, 1, rowHeight * (rows + 1)}, rule);
    std::vector<SceneText> letters;
    for (int c = 0; c < columns; ++c)
        letters.push_back(textAt(std::string(1, char('A' + c)), rowHeader + c * columnWidth + 44, 4, ink, 13));
    b.row(letters);
    const std::vector<std::vector<std::string>> cells = {
        {"Item", "Qty", "Price", "Total", "Due", "Paid"},
        {"Trays", "12", "3.5", "42", "14.03.", "yes"},
        {"Soil", "4", "8.9", "35.6", "14.03.", "no"},
        {"Hose", "1", "29", "29", "21.03.", "no"},
        {"Gloves", "10", "4.2", "42", "21.03.", "yes"},
        {"Shears", "3", "18", "54", "28.03.", "yes"},
        {"Labels", "5", "1.8", "9", "28.03.", "no"},
        {"Can", "2", "11.5", "23", "04.04.", "no"},
        {"Seeds", "20", "0.9", "18", "04.04.", "yes"},
        {"Total", "", "", "252.6", "", ""},
    };
    for (int r = 0; r < rows; ++r) {
        const int top = (r + 1) * rowHeight + 4;
        std::vector<SceneText> row = {rightAt(std::to_string(r + 1), rowHeader - 6, top, ink, 13)};
        if (r < static_cast<int>(cells.size())) {
            for (std::size_t c = 0; c < cells[r].size(); ++c) {
                if (cells[r][c].empty())
                    continue;
                const int left = rowHeader + static_cast<int>(c) * columnWidth;
                const bool number = r > 0 && c >= 1 && c <= 3;
                row.push_back(number ? rightAt(cells[r][c], left + columnWidth - 5, top, ink, 13)
                                     : textAt(cells[r][c], left + 5, top, ink, 13));
            }
        }
        b.row(row);
    }
    return b.take();
}

// A terminal's log: one monospaced run per line, its fields aligned by
// spaces.
RecognitionScene terminalLog(const std::string& name)
{
    SceneBuilder b(name, 1000, 560, light);
    const char* levels[] = {"INFO ", "INFO ", "WARN ", "INFO ", "ERROR", "DEBUG"};
    const char* sources[] = {"scheduler", "importer ", "mailer   ", "billing  ", "importer ", "scheduler"};
    const char* messages[] = {"job 4182 finished in 1.20 s", "read 240 rows from orders.csv",
        "retrying delivery to relay 2 of 3", "invoice INV-2231 marked paid", "row 17: missing customer id",
        "next run at 09:30:00"};
    for (int i = 0; i < 22; ++i) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2027-03-14 09:%02d:%02d.%03d", 12 + i / 6, (i * 17) % 60, (i * 211) % 1000);
        const std::string line = std::string(stamp) + "  " + levels[i % 6] + "  " + sources[i % 6] + "  "
            + messages[(i * 5) % 6];
        b.row({{.text = line, .x = 6, .top = 6 + i * 17, .pixelSize = 13, .colour = 0x000000, .mono = true}});
    }
    return b.take();
}

// Amounts, dates, phone and invoice numbers as an editor (one monospaced
// run per line) or a list (one cell per field) shows them, at 9 to 12 pt.
RecognitionScene numbers(const std::string& name, bool mono, int pixelSize)
{
    const Palette& p = light;
    SceneBuilder b(name, 900, 28 + 18 * (pixelSize * 3 / 2), p);
    const int pitch = pixelSize * 3 / 2;
    for (int i = 0; i < 18; ++i) {
        const std::string invoice = "INV-" + std::to_string(20400 + i * 7);
        char date[16];
        std::snprintf(date, sizeof date, "%02d.%02d.2027", 1 + (i * 5) % 28, 1 + i % 12);
        const std::string phone = "555-0" + std::to_string(100 + (i * 41) % 900);
        char amount[32];
        const int cents = (i * 37) % 10 == 0 ? 0 : (i * 37) % 100;
        const int whole = 100 + (i * 4231) % 9000;
        if (whole >= 1000)
            std::snprintf(amount, sizeof amount, "%d,%03d.%02d", whole / 1000, whole % 1000, cents);
        else
            std::snprintf(amount, sizeof amount, "%d.%02d", whole, cents);
        const std::string total = std::to_string(1000 + (i * 1009) % 9000) + ".00";
        const int top = 14 + i * pitch;
        if (mono) {
            b.row({{.text = invoice + "  " + date + "  " + phone + "  " + amount + "  " + total, .x = 8, .top = top,
                .pixelSize = pixelSize, .colour = 0x000000, .mono = true}});
        } else {
            const int u = pixelSize * 8;
            b.row({textAt(invoice, 16, top, p.text, pixelSize), textAt(date, 16 + u, top, p.text, pixelSize),
                textAt(phone, 16 + 2 * u, top, p.text, pixelSize),
                rightAt(amount, 16 + 4 * u, top, p.text, pixelSize),
                rightAt(total, 16 + 5 * u + u / 2, top, p.text, pixelSize)});
        }
    }
    return b.take();
}

// A service list whose statuses are white words on small green and red
// badges.
RecognitionScene badges(const std::string& name)
{
    const Palette& p = light;
    SceneBuilder b(name, 760, 330, p);
    b.row({{.text = "Services", .x = 24, .top = 18, .pixelSize = 20, .colour = p.text, .bold = true}});
    const std::vector<std::tuple<std::string, bool, std::string>> services = {{"billing-api", true, "09:12"},
        {"orders-worker", false, "09:11"}, {"mail-relay", true, "09:12"}, {"stock-sync", true, "09:10"},
        {"report-export", false, "09:02"}, {"web-shop", true, "09:12"}};
    int top = 70;
    for (const auto& [service, healthy, checked] : services) {
        const std::string status = healthy ? "Healthy" : "Failed";
        SceneText label{.text = status, .x = 268, .top = top, .pixelSize = 12, .colour = 0xFFFFFF, .bold = true};
        b.box({260, top - 4, advance(label) + 16, 22}, healthy ? 0x1E8E3E : 0xD93025);
        b.row({textAt(service, 24, top - 1, p.text), label, textAt(checked, 420, top - 1, p.muted)});
        top += 40;
    }
    return b.take();
}

// An invoice in German or French: accented letters in names, addresses
// and terms.
RecognitionScene invoice(const std::string& name, bool german)
{
    const Palette& p = light;
    SceneBuilder b(name, 900, 560, p);
    const std::vector<std::string> head = german
        ? std::vector<std::string>{"Rechnung Nr. 2027-0315", "Müller & Söhne GmbH", "Königstraße 12, 70173 Stuttgart",
              "Rechnungsdatum: 14.03.2027", "Fällig am: 28.03.2027"}
        : std::vector<std::string>{"Facture n° F-2027-0412", "Société Générale des Jardins",
              "12, rue de l'Étoile, 75017 Paris", "Date de facturation : 14/03/2027", "Échéance : 28/03/2027"};
    int top = 20;
    b.row({{.text = head[0], .x = 32, .top = top, .pixelSize = 20, .colour = p.text, .bold = true}});
    top += 44;
    for (std::size_t i = 1; i < head.size(); ++i) {
        b.row({textAt(head[i], 32, top, p.text)});
        top += 24;
    }
    top += 20;
    const std::vector<std::vector<std::string>> lines = german
        ? std::vector<std::vector<std::string>>{{"Pos.", "Beschreibung", "Menge", "Betrag"},
              {"1", "Blumenerde für Kübelpflanzen", "12", "54,00 €"}, {"2", "Gießkanne aus Zink", "3", "41,70 €"},
              {"3", "Gartenschere, geschärft", "5", "89,50 €"}, {"4", "Lieferung frei Haus", "1", "0,00 €"},
              {"", "Gesamtbetrag inkl. MwSt.", "", "185,20 €"}}
        : std::vector<std::vector<std::string>>{{"Réf.", "Désignation", "Qté", "Montant"},
              {"1", "Terreau végétal enrichi", "12", "54,00 €"}, {"2", "Arrosoir en zinc étamé", "3", "41,70 €"},
              {"3", "Sécateur à lame dégagée", "5", "89,50 €"}, {"4", "Livraison à domicile", "1", "0,00 €"},
              {"", "Total TTC à régler", "", "185,20 €"}};
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (r == 0)
            b.box({24, top - 6, 840, 28}, p.panel);
        std::vector<SceneText> cells;
        const auto& row = lines[r];
        if (!row[0].empty())
            cells.push_back(textAt(row[0], 32, top, p.text));
        cells.push_back(textAt(row[1], 100, top, p.text));
        if (!row[2].empty())
            cells.push_back(rightAt(row[2], 620, top, p.text));
        cells.push_back(rightAt(row[3], 850, top, p.text));
        for (auto& cell : cells)
            cell.bold = r == 0 || r + 1 == lines.size();
        b.row(cells);
        top += 32;
    }
    top += 16;
    const std::string terms = german
        ? "Zahlbar innerhalb von 14 Tagen ohne Abzug. Bitte überweisen Sie den Betrag unter Angabe der "
          "Rechnungsnummer. Für Rückfragen erreichen Sie uns werktags von 8 bis 17 Uhr."
        : "Payable à réception. En cas de retard, des pénalités égales à trois fois le taux d'intérêt légal "
          "seront exigées. Pour toute question, contactez notre service comptabilité.";
    for (const auto& line : wrapped(terms, SceneText{.pixelSize = 14}, 820)) {
        b.row({textAt(line, 32, top, p.text)});
        top += 22;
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
    if (name == "sidebar-mixed")
        return mixed("sidebar-mixed");
    if (name == "mail-two-pane")
        return mail("mail-two-pane");
    if (name == "chat-channels")
        return chatChannels("chat-channels");
    if (name == "table-html")
        return htmlTable("table-html");
    if (name == "sheet-grid")
        return sheetGrid("sheet-grid");
    if (name == "terminal-log")
        return terminalLog("terminal-log");
    if (name == "numbers-mono-9pt")
        return numbers("numbers-mono-9pt", true, 12);
    if (name == "numbers-mono-10pt")
        return numbers("numbers-mono-10pt", true, 13);
    if (name == "numbers-sans-9pt")
        return numbers("numbers-sans-9pt", false, 12);
    if (name == "numbers-sans-12pt")
        return numbers("numbers-sans-12pt", false, 16);
    if (name == "badges")
        return badges("badges");
    if (name == "invoice-de")
        return invoice("invoice-de", true);
    return invoice("invoice-fr", false);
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

std::vector<std::string> wrappedLines(const std::string& text, const QFontMetrics& metrics, int width)
{
    std::vector<std::string> lines;
    QString line;
    for (const auto& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (metrics.horizontalAdvance(candidate) <= width || line.isEmpty()) {
            line = candidate;
            continue;
        }
        lines.push_back(line.toStdString());
        line = word;
    }
    if (!line.isEmpty())
        lines.push_back(line.toStdString());
    return lines;
}

const std::vector<std::string>& recognitionSceneNames()
{
    static const std::vector<std::string> names = {"form-light", "form-dark", "table-light", "code-light",
        "code-dark", "chat-light", "chat-dark", "dashboard-light", "dashboard-dark", "small-9pt", "wide-1900",
        "sidebar-mixed", "mail-two-pane", "chat-channels", "table-html", "sheet-grid", "terminal-log",
        "numbers-mono-9pt", "numbers-mono-10pt", "numbers-sans-9pt", "numbers-sans-12pt", "badges", "invoice-de",
        "invoice-fr"};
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
