#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Observation/SharedIDList.hpp"

namespace skeinwell {
namespace {

using IDs = std::vector<std::string>;

// Longer than the strings kept inline, so a slot written over or freed
// under another copy shows under the sanitizers.
std::string longID(std::size_t n) { return "observation-" + std::to_string(n) + "-0123456789abcdef"; }

// Each edit is made on a copy of a shared list and on a plain vector: the
// copy must end as the vector does, the original must keep its ids, and an
// edit that changes nothing must leave the two sharing one buffer. Appending
// and taking the last id off keep the buffer: the original never reads past
// its own end.
TEST(SharedIDListTest, AnEditedCopyChangesAloneAndAnUnchangedOneStaysShared)
{
    struct Case {
        const char* name;
        std::function<void(SharedIDList&)> edit;
        std::function<void(IDs&)> same;
        bool changes;
        bool keepsBuffer;
    };
    const auto isB = [](const std::string& id) { return id == "b"; };
    const auto isZ = [](const std::string& id) { return id == "z"; };
    const std::vector<Case> cases{
        {"push_back", [](SharedIDList& l) { l.push_back("d"); }, [](IDs& v) { v.push_back("d"); }, true, true},
        {"pop_back", [](SharedIDList& l) { l.pop_back(); }, [](IDs& v) { v.pop_back(); }, true, true},
        {"eraseIf of one", [&](SharedIDList& l) { EXPECT_EQ(l.eraseIf(isB), 1U); },
            [&](IDs& v) { std::erase_if(v, isB); }, true, false},
        {"eraseIf of none", [&](SharedIDList& l) { EXPECT_EQ(l.eraseIf(isZ), 0U); }, [](IDs&) {}, false, true},
        {"eraseIf of all", [](SharedIDList& l) { EXPECT_EQ(l.eraseIf([](const std::string&) { return true; }), 3U); },
            [](IDs& v) { v.clear(); }, true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const SharedIDList original{"a", "b", "c"};
        SharedIDList copy = original;
        EXPECT_EQ(copy.data(), original.data());
        IDs expected{"a", "b", "c"};
        item.edit(copy);
        item.same(expected);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(original, (IDs{"a", "b", "c"}));
        EXPECT_EQ(copy.data() == original.data(), item.keepsBuffer);
        EXPECT_EQ(copy == original, !item.changes);
    }
}

TEST(SharedIDListTest, AnEmptyListReadsAsEmptyAndGrowsOnItsOwn)
{
    SharedIDList empty;
    const SharedIDList copy = empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.contains(""));
    EXPECT_EQ(empty, IDs{});
    EXPECT_EQ(empty, SharedIDList(IDs{}));
    empty.push_back("a");
    EXPECT_EQ(empty, IDs{"a"});
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(nlohmann::json(empty), nlohmann::json::parse(R"(["a"])"));
}

// A copy let go of on another thread (as the storage thread lets go of the
// state it wrote) leaves this list its buffer's only holder, which then
// changes in place, an id the released copy appended past this list's end
// included.
TEST(SharedIDListTest, TheLastHolderChangesItsBufferInPlace)
{
    SharedIDList list{"a", "b"};
    std::thread([copy = list]() mutable {
        copy.push_back(longID(1));
        EXPECT_EQ(copy.size(), 3U);
    }).join();
    const std::string* before = list.data();
    list.push_back(longID(2));
    EXPECT_EQ(list.data(), before);
    EXPECT_EQ(list, (IDs{"a", "b", longID(2)}));
    list.pop_back();
    EXPECT_EQ(list.eraseIf([](const std::string& id) { return id == "a"; }), 1U);
    EXPECT_EQ(list.data(), before);
    EXPECT_EQ(list, IDs{"b"});
}

// Copies made at every stage of a list's life, each edited on its own in a
// fixed pseudo-random order, end as plain vectors edited the same way: no
// copy ever sees an id another appended, popped or erased, whichever of them
// appended in place first, and equality, prefixes, search and JSON follow
// the ids.
TEST(SharedIDListTest, CopiesEditedInAnyOrderEndAsVectorsWould)
{
    constexpr std::size_t holders = 4;
    std::array<SharedIDList, holders> lists;
    std::array<IDs, holders> expected;
    std::minstd_rand random(68); // NOLINT(cert-msc51-cpp): the same order on every run
    std::size_t nextID = 0;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t at = random() % holders;
        const std::size_t other = random() % holders;
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            lists[at].push_back(longID(nextID));
            expected[at].push_back(longID(nextID++));
            break;
        case 3:
            if (!expected[at].empty()) {
                lists[at].pop_back();
                expected[at].pop_back();
            }
            break;
        case 4: {
            const auto everyFifth = [](const std::string& id) { return std::hash<std::string>{}(id) % 5 == 0; };
            const std::size_t removed = std::erase_if(expected[at], everyFifth);
            EXPECT_EQ(lists[at].eraseIf(everyFifth), removed);
            break;
        }
        case 5:
        case 6:
            lists[at] = lists[other];
            expected[at] = expected[other];
            break;
        default: lists[at] = SharedIDList(); expected[at].clear();
        }
        for (std::size_t i = 0; i < holders; ++i) {
            ASSERT_EQ(lists[i], expected[i]) << "holder " << i << " at step " << step;
            EXPECT_EQ(lists[i] == lists[at], expected[i] == expected[at]);
            const bool prefix = expected[i].size() <= expected[at].size()
                && std::equal(expected[i].begin(), expected[i].end(), expected[at].begin());
            EXPECT_EQ(lists[at].startsWith(lists[i]), prefix);
        }
        if (!expected[at].empty()) {
            const std::string& probe = expected[at][random() % expected[at].size()];
            EXPECT_TRUE(lists[at].contains(probe));
        }
        EXPECT_FALSE(lists[at].contains(longID(nextID)));
    }
    for (std::size_t i = 0; i < holders; ++i)
        EXPECT_EQ(nlohmann::json(lists[i]).dump(), nlohmann::json(expected[i]).dump());
}

// The storage thread reads the last written state's ids while the GUI
// thread appends to its own copy of them, past several buffer sizes.
TEST(SharedIDListTest, AReaderOnAnotherThreadKeepsItsIdsWhileACopyAppends)
{
    SharedIDList list;
    for (std::size_t n = 0; n < 100; ++n)
        list.push_back(longID(n));
    const SharedIDList written = list;
    const IDs expected(written.begin(), written.end());
    std::atomic<bool> appending = true;
    std::thread reader([&] {
        do {
            EXPECT_EQ(written, expected);
            EXPECT_TRUE(written.contains(expected.back()));
            EXPECT_FALSE(written.contains(longID(100)));
        } while (appending.load());
    });
    for (std::size_t n = 100; n < 5000; ++n)
        list.push_back(longID(n));
    appending = false;
    reader.join();
    EXPECT_EQ(list.size(), 5000U);
    EXPECT_EQ(list[100], longID(100));
    EXPECT_EQ(written, expected);
}

} // namespace
} // namespace skeinwell
