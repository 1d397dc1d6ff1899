#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Panels/SuggestionDiagnosticsLines.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

TEST(SuggestionDiagnosticsLinesTest, ShowsEachStageAsStored)
{
    AnalysisDiagnostic full;
    full.stage = "grouping";
    full.observationIDs = {"a", "b", "c"};
    full.modelSummary = std::string(3000, 'x');
    Opportunity proposal = fixtures::invoiceCopying();
    full.proposed = {proposal};
    full.decisions = {"kept invoice copying", "dropped: one observation only"};

    const SuggestionDiagnosticsLines lines = SuggestionDiagnosticsLines::of(full);
    EXPECT_EQ(lines.stage, "grouping");
    EXPECT_EQ(lines.counts, "3 observations \u00B7 1 automation proposal at this stage");
    EXPECT_EQ(lines.summary.size(), 3000u);
    EXPECT_EQ(lines.proposals,
        (std::vector<std::string>{"AI proposal: " + proposal.title + " [" + proposal.id + "]"}));
    EXPECT_EQ(lines.decisions, "kept invoice copying\ndropped: one observation only");

    // A stage that read nothing, proposed nothing and decided nothing.
    const SuggestionDiagnosticsLines empty = SuggestionDiagnosticsLines::of(AnalysisDiagnostic{});
    EXPECT_EQ(empty.counts, "0 observations \u00B7 0 automation proposals at this stage");
    EXPECT_TRUE(empty.proposals.empty());
    EXPECT_EQ(empty.decisions, "");
}

} // namespace
} // namespace skeinwell
