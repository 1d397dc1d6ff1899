#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

Date at(std::string_view iso) { return *Date::fromISO8601(iso); }

using fixtures::jsonLines;
using fixtures::storedObservation;

Activity sheet(std::string id, std::string_view time, std::string text)
{
    return storedObservation(std::move(id), time, "Calc", "org.libreoffice.calc", "Orders.ods", std::move(text));
}

std::vector<std::string> rowLines()
{
    std::vector<std::string> rows;
    for (int i = 1; i <= 20; ++i)
        rows.push_back("Row " + std::to_string(i) + ": open");
    return rows;
}

std::string joinedLines(const std::vector<std::string>& lines, std::string_view separator)
{
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty())
            out += separator;
        out += line;
    }
    return out;
}

// Rebuilds a record's screen text the way the instructions tell the model to.
std::string reconstructed(const nlohmann::json& record, const std::string& baseText)
{
    if (record.contains("visible_text"))
        return record["visible_text"].get<std::string>();
    const std::vector<std::string_view> base = Text::lines(baseText);
    std::vector<std::string> lines;
    if (record.contains("visible_lines")) {
        for (const nlohmann::json& item : record["visible_lines"])
            lines.push_back(item.is_string() ? item.get<std::string>() : std::string(base.at(item.get<std::size_t>())));
    } else {
        const std::size_t prefix = record["prefix_lines"].get<std::size_t>();
        const std::size_t suffix = record["suffix_lines"].get<std::size_t>();
        lines.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(prefix));
        for (const nlohmann::json& item : record["inserted_lines"])
            lines.push_back(item.get<std::string>());
        lines.insert(lines.end(), base.end() - static_cast<std::ptrdiff_t>(suffix), base.end());
    }
    return joinedLines(lines, "\n");
}

TEST(ObservationCompressionTest, InstructionsAreTheFixedSevenLines)
{
    EXPECT_EQ(Text::graphemeCount(ObservationCompression::instructions), 652u);
    EXPECT_EQ(std::ranges::count(ObservationCompression::instructions, '\n'), 6);
    EXPECT_TRUE(ObservationCompression::instructions.ends_with("start with full text."));
}

TEST(ObservationCompressionTest, NoObservationsGiveTheEmptyText) { EXPECT_EQ(ObservationCompression::text({}), ""); }

// Hand-written expected bytes: a full record with controls, cues and low
// recognition confidence (dates floored to seconds, "/" escaped, e-mail
// redacted without a key), a same-window screen kept in full because every
// other form is longer, a new window in full, a delta for one changed row and
// a line list for two swapped rows.
TEST(ObservationCompressionTest, WritesTheExpectedBytes)
{
    Activity deal = storedObservation("a1", "2026-03-04T09:15:02.900Z", "CRM", "com.example.crm",
        "Deals / jana@example.com", "Deal 118 M\xC3\xBCller GmbH\nStage: Proposal");
    deal.lastSeen = at("2026-03-04T09:15:07.999Z");
    deal.lowConfidenceFieldOCR = true;
    ObservationControl stage;
    stage.role = "popup";
    stage.label = "Stage";
    stage.value = "Proposal";
    stage.enabled = true;
    stage.observedAt = at("2026-03-04T09:15:03.400Z");
    deal.controls = std::vector<ObservationControl>{stage};
    deal.interactions = std::vector<ObservationInteraction>{{"mouseClick", at("2026-03-04T09:15:01.700Z")}};

    Activity saved = storedObservation(
        "a2", "2026-03-04T09:15:09Z", "CRM", "com.example.crm", "Deals / jana@example.com", "Saved");
    saved.lowConfidenceFieldOCR = false;

    std::vector<std::string> rows = rowLines();
    const Activity table = sheet("b1", "2026-03-04T09:16:00Z", joinedLines(rows, "\n"));
    rows[10] = "Row 11: done";
    const Activity changed = sheet("b2", "2026-03-04T09:16:30Z", joinedLines(rows, "\n"));
    std::swap(rows[0], rows[1]);
    const Activity swapped = sheet("b3", "2026-03-04T09:17:00Z", joinedLines(rows, "\n"));

    const std::string note(ObservationContext::interpretation);
    const std::vector<std::string> expected = {
        R"({"accessibility_controls":[{"enabled":true,"label":"Stage","observed_at":"2026-03-04T09:15:03Z",)"
        R"("role":"popup","value":"Proposal"}],"app":"CRM","at":"2026-03-04T09:15:02Z",)"
        R"("capture_cues":[{"at":"2026-03-04T09:15:01Z","kind":"mouseClick"}],)"
        R"("capture_quality":"Low OCR confidence in visible field values; verify rather than guess.",)"
        R"("evidence_role":"work","id":"a1","last_seen":"2026-03-04T09:15:07Z","observation_context_note":")"
            + note
            + R"(","surface":"com.example.crm","visible_text":"Deal 118 M)"
              "\xC3\xBC"
              R"(ller GmbH\nStage: Proposal","window":"Deals \/ [EMAIL]"})",
        R"({"app":"CRM","at":"2026-03-04T09:15:09Z","evidence_role":"work","id":"a2",)"
        R"("last_seen":"2026-03-04T09:15:09Z","surface":"com.example.crm","visible_text":"Saved",)"
        R"("window":"Deals \/ [EMAIL]"})",
        R"({"app":"Calc","at":"2026-03-04T09:16:00Z","evidence_role":"work","id":"b1",)"
        R"("last_seen":"2026-03-04T09:16:00Z","surface":"org.libreoffice.calc","visible_text":")"
            + joinedLines(rowLines(), "\\n") + R"(","window":"Orders.ods"})",
        R"({"app":"Calc","at":"2026-03-04T09:16:30Z","base_id":"b1","evidence_role":"work","id":"b2",)"
        R"("inserted_lines":["Row 11: done"],"last_seen":"2026-03-04T09:16:30Z","prefix_lines":10,)"
        R"("suffix_lines":9,"surface":"org.libreoffice.calc","window":"Orders.ods"})",
        R"({"app":"Calc","at":"2026-03-04T09:17:00Z","base_id":"b2","evidence_role":"work","id":"b3",)"
        R"("last_seen":"2026-03-04T09:17:00Z","surface":"org.libreoffice.calc",)"
        R"("visible_lines":[1,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19],"window":"Orders.ods"})",
    };

    const std::vector<Activity> entries = {deal, saved, table, changed, swapped};
    EXPECT_EQ(ObservationCompression::text(entries), joinedLines(expected, "\n"));
}

TEST(ObservationCompressionTest, SortsByTimestampAndKeepsTheGivenOrderOfEqualTimes)
{
    const std::vector<Activity> entries = {
        storedObservation("late", "2026-03-04T09:20:00Z", "Mail", "mail", "Inbox", "one"),
        storedObservation("tie-1", "2026-03-04T09:10:00Z", "Notes", "notes", "Todo", "two"),
        storedObservation("early", "2026-03-04T09:00:00Z", "Files", "files", "Home", "three"),
        storedObservation("tie-2", "2026-03-04T09:10:00Z", "Calc", "calc", "Sheet", "four"),
    };
    std::vector<std::string> ids;
    for (const nlohmann::json& record : jsonLines(ObservationCompression::text(entries)))
        ids.push_back(record["id"].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "tie-1", "tie-2", "late"}));
}

// Only the very next screen of the same application and the same window
// title may be written against the previous one; the chain never skips a
// record, and an unchanged screen reads as an empty insertion.
TEST(ObservationCompressionTest, DeltasChainOnlyWithinOneWindow)
{
    const std::string text = joinedLines(rowLines(), "\n");
    const std::vector<Activity> entries = {
        sheet("a", "2026-03-04T09:00:00Z", text),
        sheet("b", "2026-03-04T09:00:10Z", text),
        sheet("c", "2026-03-04T09:00:20Z", text),
        storedObservation("other-app", "2026-03-04T09:00:30Z", "Calc", "org.example.calc", "Orders.ods", text),
        storedObservation("other-title", "2026-03-04T09:00:40Z", "Calc", "org.example.calc", "Invoices.ods", text),
    };
    const std::vector<nlohmann::json> written = jsonLines(ObservationCompression::text(entries));
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(written[0].contains("visible_text"));
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_EQ(written[i]["base_id"], written[i - 1]["id"]);
        EXPECT_EQ(written[i]["prefix_lines"], 20);
        EXPECT_EQ(written[i]["suffix_lines"], 0);
        EXPECT_EQ(written[i]["inserted_lines"], nlohmann::json::array());
        EXPECT_FALSE(written[i].contains("visible_text"));
    }
    EXPECT_TRUE(written[3].contains("visible_text")) << "same title under another application id";
    EXPECT_TRUE(written[4].contains("visible_text")) << "another title of the same application";
}

TEST(ObservationCompressionTest, LineListsReferToTheFirstOccurrenceOfARepeatedLine)
{
    std::vector<std::string> base = rowLines();
    base[15] = base[3];
    std::vector<std::string> current(base.rbegin(), base.rend());
    current.push_back("Total: 19 rows");
    const std::vector<Activity> entries = {
        sheet("a", "2026-03-04T09:00:00Z", joinedLines(base, "\n")),
        sheet("b", "2026-03-04T09:00:10Z", joinedLines(current, "\n")),
    };
    const nlohmann::json written = jsonLines(ObservationCompression::text(entries)).at(1);
    ASSERT_TRUE(written.contains("visible_lines")) << written.dump();
    const nlohmann::json& lines = written["visible_lines"];
    EXPECT_EQ(lines[4], 3) << "Row 4 stands at 3 and 15 in the base";
    EXPECT_EQ(lines[16], 3);
    EXPECT_EQ(lines[0], 19);
    EXPECT_EQ(lines[20], "Total: 19 rows");
}

// Whatever form is chosen, the model can rebuild exactly the redacted screen
// from it and the text of the record before it.
TEST(ObservationCompressionTest, EveryFormRebuildsTheRedactedScreen)
{
    const std::string rows = joinedLines(rowLines(), "\n");
    struct Case {
        std::string name;
        std::string base;
        std::string current;
    };
    const std::vector<Case> cases = {
        {"appended line", rows, rows + "\nRow 21: new"},
        {"removed tail", rows, rows.substr(0, rows.rfind('\n'))},
        {"removed head", rows, rows.substr(rows.find('\n') + 1)},
        {"changed middle", rows, "Row 1: open\nRow 2: open\nChanged\n" + rows.substr(rows.find("Row 4"))},
        {"repeated lines overlap", "x\nx\nx\n" + rows, "x\nx\n" + rows},
        {"empty base", "", rows},
        {"emptied screen", rows, ""},
        {"trailing line feed", rows + "\n", rows + "\n\n"},
        {"reordered", rows, rows.substr(rows.find('\n') + 1) + "\nRow 1: open"},
        {"secret in new line", rows, rows + "\nmail jana@example.com, path a/b"},
    };
    for (const Case& c : cases) {
        const std::vector<Activity> entries
            = {sheet("base", "2026-03-04T09:00:00Z", c.base), sheet("next", "2026-03-04T09:00:05Z", c.current)};
        const std::string text = ObservationCompression::text(entries);
        const std::vector<nlohmann::json> written = jsonLines(text);
        ASSERT_EQ(written.size(), 2u) << c.name;
        EXPECT_EQ(reconstructed(written[1], Privacy::redact(c.base)), Privacy::redact(c.current)) << c.name;
        EXPECT_EQ(text, ObservationCompression::text(entries)) << c.name << ": same observations, same bytes";
    }
}

TEST(ObservationCompressionTest, CaptureQualityOnlyForLowConfidence)
{
    Activity unknown = storedObservation("a", "2026-03-04T09:00:00Z", "Mail", "mail", "Inbox", "one");
    Activity confident = storedObservation("b", "2026-03-04T09:00:10Z", "Notes", "notes", "Todo", "two");
    confident.lowConfidenceFieldOCR = false;
    Activity doubtful = storedObservation("c", "2026-03-04T09:00:20Z", "Calc", "calc", "Sheet", "three");
    doubtful.lowConfidenceFieldOCR = true;
    const std::vector<nlohmann::json> written
        = jsonLines(ObservationCompression::text(std::vector{unknown, confident, doubtful}));
    EXPECT_FALSE(written[0].contains("capture_quality"));
    EXPECT_FALSE(written[1].contains("capture_quality"));
    EXPECT_EQ(written[2]["capture_quality"], ObservationCompression::lowConfidenceNote);
}

} // namespace
} // namespace skeinwell
