#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/WorkspaceObservations.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

using List = WorkspaceObservations::List;

// A model's list that counts its reads, as the workflow list hands it on.
struct CountedModel {
    List entries = sharedActivities({fixtures::timedScreen("a", 0, 10), fixtures::timedScreen("b", 100, 110)});
    int reads = 0;

    WorkspaceObservations at(std::uint64_t revision)
    {
        return WorkspaceObservations(revision, [this] {
            ++reads;
            return entries;
        });
    }
};

// Two lists are the same entries exactly when a workspace may skip
// announcing them: one revision of the model's state needs no read, a new
// revision counts as a change unread, and lists already read compare entry
// by entry.
TEST(WorkspaceObservationsTest, TheSameEntriesAreToldApartWithoutReadingTheModel)
{
    const struct {
        const char* name;
        std::function<bool(CountedModel&)> same;
        bool expected;
        int reads;
    } cases[] = {
        {"one revision read twice", [](CountedModel& m) { return m.at(4) == m.at(4); }, true, 0},
        {"two revisions", [](CountedModel& m) { return m.at(4) == m.at(5); }, false, 0},
        {"a copy of one read",
            [](CountedModel& m) {
                const WorkspaceObservations read = m.at(4);
                const WorkspaceObservations copy = read;
                return read->size() == 2 && copy.list() == read.list() && copy == read;
            },
            true, 1},
        {"a read list and the same entries read again",
            [](CountedModel& m) { return m.at(4) == WorkspaceObservations(std::make_shared<const List>(m.entries)); },
            true, 1},
        {"an entry replaced by an equal one",
            [](CountedModel& m) {
                List replaced = m.entries;
                replaced.back() = SharedActivity(fixtures::timedScreen("b", 100, 110));
                return m.at(4) == WorkspaceObservations(std::make_shared<const List>(std::move(replaced)));
            },
            false, 1},
        {"an entry added",
            [](CountedModel& m) {
                List longer = m.entries;
                longer.emplace_back(fixtures::timedScreen("c", 200, 210));
                return WorkspaceObservations(std::make_shared<const List>(m.entries))
                    == WorkspaceObservations(std::make_shared<const List>(std::move(longer)));
            },
            false, 0},
        {"none and none", [](CountedModel&) { return WorkspaceObservations() == WorkspaceObservations(); }, true, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        CountedModel model;
        EXPECT_EQ(entry.same(model), entry.expected);
        EXPECT_EQ(model.reads, entry.reads);
    }
}

} // namespace
} // namespace skeinwell
