#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Observation/SharedIDList.hpp"

namespace skeinwell {
namespace {

using IDs = std::vector<std::string>;

// Each edit is made on a copy of a shared list and on a plain vector: the
// copy must end as the vector does, the original must keep its ids, and an
// edit that changes nothing must leave the two sharing one vector.
TEST(SharedIDListTest, AnEditedCopyChangesAloneAndAnUnchangedOneStaysShared)
{
    struct Case {
        const char* name;
        std::function<void(SharedIDList&)> edit;
        std::function<void(IDs&)> same;
        bool changes;
    };
    const auto isB = [](const std::string& id) { return id == "b"; };
    const auto isZ = [](const std::string& id) { return id == "z"; };
    const std::vector<Case> cases{
        {"push_back", [](SharedIDList& l) { l.push_back("d"); }, [](IDs& v) { v.push_back("d"); }, true},
        {"pop_back", [](SharedIDList& l) { l.pop_back(); }, [](IDs& v) { v.pop_back(); }, true},
        {"eraseIf of one", [&](SharedIDList& l) { EXPECT_EQ(l.eraseIf(isB), 1U); },
            [&](IDs& v) { std::erase_if(v, isB); }, true},
        {"eraseIf of none", [&](SharedIDList& l) { EXPECT_EQ(l.eraseIf(isZ), 0U); }, [](IDs&) {}, false},
        {"eraseIf of all", [](SharedIDList& l) { EXPECT_EQ(l.eraseIf([](const std::string&) { return true; }), 3U); },
            [](IDs& v) { v.clear(); }, true},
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
        EXPECT_EQ(copy.data() == original.data(), !item.changes);
        EXPECT_EQ(copy == original, !item.changes);
    }
}

TEST(SharedIDListTest, AnEmptyListReadsAsEmptyAndGrowsOnItsOwn)
{
    SharedIDList empty;
    const SharedIDList copy = empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, IDs{});
    EXPECT_EQ(empty, SharedIDList(IDs{}));
    empty.push_back("a");
    EXPECT_EQ(empty, IDs{"a"});
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(nlohmann::json(empty), nlohmann::json::parse(R"(["a"])"));
}

// A copy let go of on another thread (as the storage thread lets go of the
// state it wrote) leaves this list its vector's only holder, which then
// changes in place.
TEST(SharedIDListTest, TheLastHolderChangesItsVectorInPlace)
{
    SharedIDList list{"a", "b"};
    std::thread([copy = list]() mutable { EXPECT_EQ(copy.size(), 2U); }).join();
    const std::string* before = list.data();
    list.pop_back();
    EXPECT_EQ(list.data(), before);
    EXPECT_EQ(list, IDs{"a"});
}

} // namespace
} // namespace skeinwell
