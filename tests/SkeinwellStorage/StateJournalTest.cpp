#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellStorage/StateJournal.hpp"

namespace skeinwell {
namespace {

// A journal told apart from the others by its base's length.
std::string journalText(std::uint64_t baseBytes)
{
    return StateJournal{{baseBytes, std::string(64, 'a')}, std::nullopt, {}, {}}.encoded();
}

// A journal file with `records` written into their slots in turn, each in
// place over what the slot held.
std::string fileOf(const std::vector<std::string>& records, const std::vector<std::uint64_t>& sequences)
{
    std::string file;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint64_t offset = StateJournal::slotOffset(sequences[i]);
        if (file.size() < offset + records[i].size())
            file.resize(offset + records[i].size());
        file.replace(offset, records[i].size(), records[i]);
    }
    return file;
}

std::string record(std::uint64_t sequence, std::uint64_t baseBytes)
{
    return StateJournal::record(sequence, journalText(baseBytes));
}

// Records 0 and 1 written whole, then record 2 over record 0 as `tear`
// leaves it.
std::string thirdRecordTorn(const std::function<void(std::string&)>& tear)
{
    std::string third = record(2, 12);
    tear(third);
    return fileOf({record(0, 10), record(1, 11), third}, {0, 1, 2});
}

// The load reads the newest whole record, and falls back on the record
// before it only when a write into the other slot was cut short or spoilt;
// anything it cannot trust whole is refused with the reason.
TEST(StateJournalFile, TheNewestWholeRecordIsRead)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::uint64_t> readBase; // none: refused
        const char* reason;
    };
    const std::string largest(StateJournal::maximumEncodedBytes - journalText(10).size(), ' ');
    const std::vector<Case> cases = {
        {"one record", fileOf({record(0, 10)}, {0}), 10, ""},
        {"the newer of two", fileOf({record(0, 10), record(1, 11)}, {0, 1}), 11, ""},
        {"the newer in the first slot", fileOf({record(0, 10), record(1, 11), record(2, 12)}, {0, 1, 2}), 12, ""},
        {"the newer cut short over the older one",
            thirdRecordTorn([](std::string& third) { third.resize(third.size() / 2); }), 11, ""},
        {"the newer cut inside its header",
            thirdRecordTorn([](std::string& third) { third.resize(40); }), 11, ""},
        {"the newer with a byte changed", thirdRecordTorn([](std::string& third) { third[third.size() - 3] ^= 1; }),
            11, ""},
        {"records of the largest size",
            fileOf({StateJournal::record(0, journalText(10) + largest), StateJournal::record(1, journalText(11) + largest)},
                {0, 1}),
            11, ""},
        {"the earlier form: one journal alone", journalText(10), 10, ""},
        {"nothing", "", std::nullopt, "holds no whole record: it is empty"},
        {"the only record cut short", record(0, 10).substr(0, 200), std::nullopt,
            "holds no whole record: in slot 1, its record is cut short"},
        {"a record in the other slot's place", record(1, 11), std::nullopt,
            "in slot 1, its record belongs in the other slot"},
        {"a header of another kind", "journal-recorD" + record(0, 10).substr(14), std::nullopt,
            "in slot 1, its header is not a record's"},
        {"a newest record that is no journal", fileOf({record(0, 10), StateJournal::record(1, "{}")}, {0, 1}),
            std::nullopt, "missing"},
        {"a whole newest record with a key given twice",
            fileOf({record(0, 10), StateJournal::record(1, R"({"base":{},"base":{}})")}, {0, 1}), std::nullopt,
            "base: the key appears twice"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            const StateJournal journal = StateJournal::fromFile(test.file);
            ASSERT_TRUE(test.readBase.has_value()) << "read a journal where none is whole";
            EXPECT_EQ(journal.base.bytes, *test.readBase);
        } catch (const DecodingError& error) {
            ASSERT_FALSE(test.readBase.has_value()) << error.what();
            EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos) << error.what();
        }
    }
}

// Steps queuing one id each, and two records: the older names the first
// step, the newer both. `tear` spoils the file as a crash or damage would.
struct Grown {
    std::string file;
    std::vector<std::string> steps;
};

Grown twoStepsAndTheirRecords()
{
    Grown grown;
    std::string digests[2];
    std::string previous;
    for (int i = 0; i < 2; ++i) {
        grown.steps.push_back(
            StateJournal::step(previous, StateJournal::Step{{}, {"queued-" + std::to_string(i)}}.encoded(), digests[i]));
        previous = digests[i];
    }
    const auto named = [&](std::uint64_t sequence, std::size_t steps) {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < steps; ++i)
            bytes += grown.steps[i].size();
        return StateJournal::record(sequence,
            StateJournal{{10, std::string(64, 'a')}, JournalGrowth{bytes, digests[steps - 1]}, {}, {}}.encoded());
    };
    grown.file = fileOf({named(0, 1), named(1, 2)}, {0, 1});
    grown.file.resize(StateJournal::growthOffset);
    grown.file += grown.steps[0] + grown.steps[1];
    return grown;
}

// A record is whole only with every step it names: the newest step cut
// short is a write cut short, and the record before it is read; a step
// damaged under both records leaves none whole.
TEST(StateJournalFile, ARecordIsReadWithTheStepsItNames)
{
    struct Case {
        const char* name;
        std::function<void(Grown&)> tear;
        std::vector<std::string> queued; // none read: refused
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"every step there", [](Grown&) {}, {"queued-0", "queued-1"}, ""},
        {"the newest step cut short", [](Grown& g) { g.file.resize(g.file.size() - 5); }, {"queued-0"}, ""},
        {"the newest step never written", [](Grown& g) { g.file.resize(g.file.size() - g.steps[1].size()); },
            {"queued-0"}, ""},
        {"the first step changed",
            [](Grown& g) { g.file[StateJournal::growthOffset + StateJournal::stepHeaderBytes + 3] ^= 1; }, {},
            "a step does not match its digest"},
        {"no steps at all", [](Grown& g) { g.file.resize(StateJournal::growthOffset); }, {},
            "its steps are cut short"},
        {"a step's header spoilt", [](Grown& g) { g.file[StateJournal::growthOffset] = 'J'; }, {},
            "a step's header is not a step's"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Grown grown = twoStepsAndTheirRecords();
        test.tear(grown);
        try {
            const StateJournal journal = StateJournal::fromFile(grown.file);
            ASSERT_FALSE(test.queued.empty()) << "read a journal where none is whole";
            std::vector<std::string> queued;
            for (const StateJournal::Step& step : journal.steps)
                queued.insert(queued.end(), step.queuedIDs.begin(), step.queuedIDs.end());
            EXPECT_EQ(queued, test.queued);
        } catch (const DecodingError& error) {
            ASSERT_TRUE(test.queued.empty()) << error.what();
            EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace skeinwell
