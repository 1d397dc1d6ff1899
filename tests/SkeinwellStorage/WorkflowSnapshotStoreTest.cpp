#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/GuideFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;

constexpr const char* snapshotOwner = "account-owner";

// A suggestion whose built-in recipe counts as a checked guide.
Opportunity recipeSuggestion(std::string id, std::string title, std::vector<std::string> evidence = {"obs-1"})
{
    Opportunity suggestion = fixtures::plainSuggestion(std::move(id), std::move(title), std::move(evidence));
    suggestion.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    return suggestion;
}

// A saved workflow carrying every part a suggestion can hold: a guide that
// honours its stored requirements snapshot of the owner's scope, with usage,
// and timing, episodes, a hypothesis and a workflow group that cite
// observations.
Opportunity fullySavedSuggestion(std::string id)
{
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(3);
    made.requirements.accountScope = sha256Hex(snapshotOwner);
    made.seal();
    AnalysisUsage usage;
    usage.model = "gpt-5";
    usage.started = Date{799'000'000.125};
    usage.elapsedSeconds = 2.5;
    usage.requests = 3;
    made.guide.usage = usage;

    Opportunity suggestion = fixtures::plainSuggestion(std::move(id), "Tag new VIP signups", {"obs-1", "obs-2"});
    suggestion.tools = {"Tally", "Mailchimp"};
    suggestion.researchedSetup = made.guide;
    suggestion.manualAction = "copy each signup";
    suggestion.presentationNote = "Shown with care";
    suggestion.quickSteps = std::vector<std::string>{"Open the form", "Tag the contact"};
    suggestion.automationChain = std::vector<std::vector<std::string>>{{"Tally", "Mailchimp"}};
    suggestion.workflowMap = std::vector<WorkflowMapStep>{{{"Tally"}, "A signup arrives"}};
    suggestion.manualTiming = WorkflowManualTiming{1, 95.5, {"obs-1", "obs-2"}};
    suggestion.needsClarification = false;
    FieldRelationship relationship
        = fixtures::fieldRelationship("Email", "ada@example.com", "Email Address", "ada@example.com");
    relationship.sourceEvidenceIDs = {"obs-1"};
    relationship.destinationEvidenceIDs = {"obs-2"};
    ToolRole source = fixtures::toolRole("Tally", "source", {"Email"}, {"obs-1"});
    source.id = "role-1";
    ToolRole destination = fixtures::toolRole("Mailchimp", "destination", {"Email Address"}, {"obs-2"});
    destination.id = "role-2";
    destination.changeObserved = true;
    destination.changeEvidenceIDs = {"obs-2", "obs-3"};
    suggestion.workflow = WorkflowGroup{
        .id = "workflow-1",
        .candidateIDs = {"frag-1"},
        .task = "Tag new VIP signups",
        .outcome = "Signups tagged in Mailchimp",
        .groupingReason = "Same signup in both tools",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = {"obs-1", "obs-2"},
        .fieldRelationships = {relationship},
        .requiredResults = std::vector<WorkflowResult>{},
        .unresolvedResults = std::vector<std::string>{"A welcome email"},
        .toolRoles = std::vector<ToolRole>{source, destination},
    };
    suggestion.hypothesis = WorkflowHypothesis{
        .pattern = "Signups recur",
        .confidence = "likely",
        .observedSteps = {{"Tally", "A signup", {"obs-1"}}, {"Mailchimp", "A tagged contact", {"obs-2"}}},
        .assumptions = {"Tags are set by hand"},
        .feasibilityChecks = {"Check the tag field"},
        .benefit = "Contacts tag themselves",
    };
    suggestion.episodes = std::vector<EvidenceEpisode>{{"obs-1", "obs-2"}};
    suggestion.feedback = "useful";
    return suggestion;
}

TaskMemory::Record savedRecord(const Opportunity& suggestion, double lastSeen = 700'000'000)
{
    TaskMemory::Record record;
    record.id = suggestion.id;
    record.current = suggestion;
    record.lastSeen = Date{lastSeen};
    record.revision = 2;
    record.publicationPending = false;
    return record;
}

SavedState stateWith(std::vector<TaskMemory::Record> records)
{
    SavedState state;
    state.taskMemory = TaskMemory{};
    state.taskMemory->records = std::move(records);
    state.taskMemory->hasSeededHistory = true;
    return state;
}

// Every entry of a folder with its bytes, or its target for a link.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            contents[name] = fixtures::readTextFile(entry.path());
        else
            contents[name] = "<folder>";
    }
    return contents;
}

class SnapshotFolder : public ::testing::Test {
protected:
    fs::path current() const { return folder.path() / WorkflowSnapshotStore::currentFileName; }
    fs::path previous() const { return folder.path() / WorkflowSnapshotStore::previousFileName; }
    WorkflowSnapshotStore store(std::uint64_t maximumBytes = WorkflowSnapshotStore::defaultMaximumBytes) const
    {
        return WorkflowSnapshotStore(folder.path(), snapshotOwner, maximumBytes, files, clock);
    }
    // Replacements of each copy, counted through the rename onto it.
    int writesTo(const fs::path& file) const { return writes.contains(file) ? writes.at(file) : 0; }
    // Edits the stored current copy as JSON, then writes it back; with
    // `reseal` the checksum is made to match the edited payload.
    void editCurrent(const std::function<void(nlohmann::json&)>& edit, bool reseal)
    {
        nlohmann::json envelope = JsonReader::parse(fixtures::readTextFile(current()));
        edit(envelope);
        if (reseal)
            envelope["checksum"] = sha256Hex(JsonWriter().write(envelope["payload"]));
        fixtures::writeTextFile(current(), JsonWriter().write(envelope));
    }

    void SetUp() override
    {
        calls.beforeRename = [this](const char*, const char* to) {
            ++writes[fs::path(to)];
            return 0;
        };
    }

    fixtures::TemporaryFolder folder;
    fixtures::StoreFileCalls calls;
    LocalFiles files{calls};
    ManualClock clock;
    std::map<fs::path, int> writes;
};

TEST_F(SnapshotFolder, FullyPopulatedCopyIsWrittenAsAChecksummedEnvelopeAndReadsBackVerified)
{
    TaskMemory::Record record = savedRecord(fullySavedSuggestion("task-1"), 700'000'000.25);
    record.history = std::vector<TaskMemory::ArchivedRevision>{
        {"task-0", fullySavedSuggestion("task-0"), std::nullopt, Date{1.5}, 1, true}};
    SavedState state = stateWith({record});
    state.result = AnalysisResult{"Review", {recipeSuggestion("task-2", "From the result")}};
    state.lastAnalyzed = Date{712'345'678.5};
    state.analysisVersion = 7;

    store().save(state);
    const SavedWorkflowSnapshot made(state, snapshotOwner);
    ASSERT_EQ(made.taskMemory.records.size(), 2U);

    const std::string text = fixtures::readTextFile(current());
    const nlohmann::json envelope = JsonReader::parse(text);
    EXPECT_EQ(text.rfind(R"({"checksum":")", 0), 0U) << "sorted keys, compact";
    EXPECT_EQ(envelope["version"], 1);
    EXPECT_EQ(envelope["payload"].size(), 4U);
    EXPECT_EQ(JsonWriter().write(envelope["payload"]), JsonWriter().write(made.toJson()));
    EXPECT_EQ(envelope["checksum"], sha256Hex(JsonWriter().write(made.toJson())));
    EXPECT_EQ(fixtures::permissionsOf(current()), 0600U);

    const auto copies = store().loadValidated();
    ASSERT_TRUE(copies.current);
    EXPECT_FALSE(copies.previous);
    EXPECT_EQ(JsonWriter().write(copies.current->toJson()), JsonWriter().write(made.toJson()));
}

// What a rotation ignores and what it keeps, one edit of a saved workflow a
// row: the previous copy is written only for a change of content.
TEST_F(SnapshotFolder, OnlyAChangeOfWorkflowContentRotatesTheCopies)
{
    using Edit = std::function<void(TaskMemory::Record&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool rotates;
    };
    const auto guide = [](TaskMemory::Record& record) -> ResearchedSetup& { return *record.current.researchedSetup; };
    const auto group = [](TaskMemory::Record& record) -> WorkflowGroup& { return *record.current.workflow; };
    const std::vector<Case> cases = {
        {"last seen and revision",
            [](auto& r) {
                r.lastSeen = Date{700'000'100};
                r.revision = 5;
            },
            false},
        {"evidence", [](auto& r) { r.current.evidenceIDs = {"obs-9"}; }, false},
        {"episodes and timing",
            [](auto& r) {
                r.current.episodes.reset();
                r.current.manualTiming = WorkflowManualTiming{1, 40, {"obs-9"}};
            },
            false},
        {"hypothesis evidence", [](auto& r) { r.current.hypothesis->observedSteps[0].evidenceIDs = {"obs-9"}; }, false},
        {"group ids and evidence",
            [&](auto& r) {
                group(r).id = "workflow-7";
                group(r).candidateIDs = {"frag-7"};
                group(r).evidenceIDs = {"obs-9"};
                group(r).fieldRelationships[0].sourceEvidenceIDs = {"obs-9"};
                group(r).fieldRelationships[0].destinationEvidenceIDs = {};
            },
            false},
        {"tool role ids and change evidence",
            [&](auto& r) {
                ToolRole& role = (*group(r).toolRoles)[1];
                role.id = "role-9";
                role.evidenceIDs = {"obs-9"};
                role.changeEvidenceIDs = {};
                role.changeObserved = false;
            },
            false},
        {"guide time and usage",
            [&](auto& r) {
                guide(r).researchedAt = Date{800'500'000};
                guide(r).usage.reset();
            },
            false},
        {"history", [](auto& r) { r.history = std::vector<TaskMemory::ArchivedRevision>{}; }, false},
        {"title", [](auto& r) { r.current.title = "Tag every VIP signup"; }, true},
        {"group outcome", [&](auto& r) { group(r).outcome = "Signups tagged twice"; }, true},
        {"unresolved results", [&](auto& r) { group(r).unresolvedResults->push_back("A receipt"); }, true},
        {"tool role field", [&](auto& r) { (*group(r).toolRoles)[0].visibleFields = {"Name"}; }, true},
        {"feedback", [](auto& r) { r.current.feedback = "dismissed"; }, true},
        {"publication flag", [](auto& r) { r.publicationPending = true; }, true},
    };
    const SavedState first = stateWith({savedRecord(fullySavedSuggestion("task-1"))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store().clear();
        writes.clear();
        store().save(first);
        const std::string firstText = fixtures::readTextFile(current());
        SavedState changed = first;
        c.edit(changed.taskMemory->records[0]);
        store().save(changed);
        EXPECT_EQ(writesTo(current()), 2) << "the payload changed";
        EXPECT_EQ(writesTo(previous()), c.rotates ? 1 : 0);
        if (c.rotates) {
            EXPECT_EQ(fixtures::readTextFile(previous()), firstText) << "the previous copy is the one replaced";
        }
    }
}

TEST_F(SnapshotFolder, SavesWriteOnlyWhatChangedAndARemovalRewritesBothCopies)
{
    const Opportunity suggestion = recipeSuggestion("task-1", "Copy enquiries", {"obs-1", "obs-2"});
    const SavedState first = stateWith({savedRecord(suggestion)});

    store().save(SavedState());
    store().save(stateWith({savedRecord(fixtures::plainSuggestion("task-1", "A draft"))}));
    EXPECT_TRUE(fixtures::namesIn(folder.path()).empty()) << "no saved workflows, no copy";

    store().save(first);
    store().save(first);
    EXPECT_EQ(writesTo(current()), 1) << "the same state twice writes once";

    SavedState renamed = first;
    renamed.taskMemory->records[0].current.title = "Copy every enquiry";
    store().save(renamed);
    ASSERT_EQ(writesTo(previous()), 1);
    auto copies = store().loadValidated();
    EXPECT_EQ(copies.previous->taskMemory.records[0].current.title, "Copy enquiries");
    EXPECT_EQ(copies.current->taskMemory.records[0].current.title, "Copy every enquiry");

    // A removed observation leaves both copies at the next save, even with
    // nothing else new; later saves while the state still names it leave
    // copies without it alone.
    SavedState removed = renamed;
    removed.removedWorkflowObservationIDs = std::vector<std::string>{"obs-2"};
    store().save(removed);
    EXPECT_EQ(writesTo(previous()), 2);
    EXPECT_EQ(writesTo(current()), 3);
    for (const fs::path& file : {current(), previous()})
        EXPECT_EQ(fixtures::readTextFile(file).find("obs-2"), std::string::npos) << file;
    copies = store().loadValidated();
    EXPECT_EQ(copies.previous->taskMemory.records[0].current.title, "Copy enquiries");
    EXPECT_EQ(copies.current->taskMemory.records[0].current.evidenceIDs, std::vector<std::string>{"obs-1"});
    store().save(removed);
    EXPECT_EQ(writesTo(previous()), 2);
    EXPECT_EQ(writesTo(current()), 3);
}

TEST_F(SnapshotFolder, DamagedOrForeignCopiesAreRefusedAndNothingIsReplaced)
{
    const SavedState state = stateWith({savedRecord(recipeSuggestion("task-1", "Copy enquiries"))});
    const auto record
        = [](nlohmann::json& envelope) -> nlohmann::json& { return envelope["payload"]["taskMemory"]["records"][0]; };
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool parseError = false;
    };
    const std::vector<Case> cases = {
        {"fourth key", [&] { editCurrent([](auto& j) { j["note"] = 1; }, false); }},
        {"fifth payload key", [&] { editCurrent([](auto& j) { j["payload"]["extra"] = 1; }, true); }},
        {"other owner", [&] { editCurrent([](auto& j) { j["payload"]["scopeIdentity"] = "other"; }, true); }},
        {"version 2", [&] { editCurrent([](auto& j) { j["version"] = 2; }, false); }},
        {"checksum of another payload",
            [&] { editCurrent([](auto& j) { j["payload"]["analysisVersion"] = 3; }, false); }},
        {"upper-case checksum",
            [&] {
                editCurrent(
                    [](auto& j) {
                        std::string checksum = j["checksum"];
                        for (char& c : checksum)
                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        j["checksum"] = checksum;
                    },
                    false);
            }},
        {"history not seeded",
            [&] { editCurrent([](auto& j) { j["payload"]["taskMemory"]["hasSeededHistory"] = false; }, true); }},
        {"pending version", [&] { editCurrent([&](auto& j) { record(j)["pending"] = record(j)["current"]; }, true); }},
        {"id of another suggestion", [&] { editCurrent([&](auto& j) { record(j)["id"] = "task-2"; }, true); }},
        {"revision 0", [&] { editCurrent([&](auto& j) { record(j)["revision"] = 0; }, true); }},
        {"repeated id",
            [&] { editCurrent([&](auto& j) { j["payload"]["taskMemory"]["records"].push_back(record(j)); }, true); }},
        {"a draft", [&] { editCurrent([&](auto& j) { record(j)["current"].erase("confirmedSetupRecipe"); }, true); }},
        {"archived draft",
            [&] {
                editCurrent(
                    [&](auto& j) {
                        nlohmann::json revision = record(j);
                        revision["current"].erase("confirmedSetupRecipe");
                        record(j)["history"] = nlohmann::json::array({revision});
                    },
                    true);
            }},
        {"zero bytes", [&] { fixtures::writeTextFile(current(), ""); }},
        {"link",
            [&] {
                fs::rename(current(), folder.path() / "elsewhere.json");
                fs::create_symlink("elsewhere.json", current());
            }},
        {"folder",
            [&] {
                fs::remove(current());
                fs::create_directory(current());
            }},
        {"only the previous copy", [&] { fs::rename(current(), previous()); }},
        {"not JSON", [&] { fixtures::writeTextFile(current(), "{\"version\":"); }, true},
    };
    SavedState changed = state;
    changed.taskMemory->records[0].current.title = "Changed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path());
        fs::create_directory(folder.path());
        store().save(state);
        c.damage();
        const auto before = folderContents(folder.path());
        const std::vector<std::function<void()>> attempts
            = {[&] { store().loadValidated(); }, [&] { store().save(changed); }};
        for (const auto& attempt : attempts) {
            try {
                attempt();
                ADD_FAILURE() << "accepted";
            } catch (const AnalysisError& error) {
                EXPECT_FALSE(c.parseError);
                EXPECT_TRUE(error.message().starts_with(WorkflowSnapshotStore::verificationFailure)) << error.message();
                EXPECT_TRUE(error.message().ends_with(".json)")) << "names the copy: " << error.message();
            } catch (const DecodingError&) {
                EXPECT_TRUE(c.parseError);
            }
        }
        EXPECT_EQ(folderContents(folder.path()), before);
    }
}

TEST_F(SnapshotFolder, SizeBoundsAndPayloadsWithoutReviewFieldsOrGuidesOfAnotherScope)
{
    store().save(stateWith({savedRecord(recipeSuggestion("task-1", "Copy enquiries"))}));
    const std::string text = fixtures::readTextFile(current());
    EXPECT_EQ(text.find("lastAnalyzed"), std::string::npos);
    EXPECT_EQ(text.find("analysisVersion"), std::string::npos);
    EXPECT_TRUE(store().read(current()));
    EXPECT_FALSE(store().read(folder.path() / "absent.json"));

    // A copy of exactly the bound is read; one byte less refuses it.
    EXPECT_TRUE(store(text.size()).read(current()));
    const std::string refusedCopy = std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)";
    const auto refusal = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const AnalysisError& error) {
            return error.message();
        }
        return std::string("no refusal");
    };
    EXPECT_EQ(refusal([&] { store(text.size() - 1).read(current()); }), refusedCopy);
    // The same bound refuses writing a larger envelope, before any file.
    SavedState larger = stateWith({savedRecord(recipeSuggestion("task-1", "Copy all the enquiries"))});
    EXPECT_EQ(refusal([&] { store(text.size()).save(larger); }), refusedCopy);
    EXPECT_EQ(fixtures::readTextFile(current()), text);

    // A guide prepared for another scope's snapshot is never written.
    Opportunity foreign = fullySavedSuggestion("task-1");
    fixtures::SnapshotAndGuide other = fixtures::honouredGuide(3);
    other.requirements.accountScope = sha256Hex("account-someone-else");
    other.seal();
    foreign.researchedSetup = other.guide;
    foreign.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    EXPECT_EQ(refusal([&] { store().save(stateWith({savedRecord(foreign)})); }), refusedCopy);
    EXPECT_EQ(fixtures::readTextFile(current()), text);
}

TEST_F(SnapshotFolder, TemporaryFileThatCannotBeCreatedIsARefusalAndAFailedRenameAFileError)
{
    const SavedState state = stateWith({savedRecord(recipeSuggestion("task-1", "Copy enquiries"))});
    std::string temporaryName;
    calls.beforeOpen = [&](const char* path) {
        temporaryName = fs::path(path).filename().string();
        return temporaryName.starts_with(".workflow-write-") ? EACCES : 0;
    };
    try {
        store().save(state);
        ADD_FAILURE() << "saved";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)");
    }
    // Its name carries a new UUID in upper case.
    EXPECT_TRUE(WorkflowSnapshotStore::isUncommittedWrite(temporaryName)) << temporaryName;
    const std::string uuid = temporaryName.substr(WorkflowSnapshotStore::temporaryPrefix.size());
    EXPECT_TRUE(std::ranges::none_of(uuid, [](char c) { return c >= 'a' && c <= 'z'; })) << uuid;

    calls.beforeOpen = nullptr;
    calls.beforeRename = [](const char*, const char*) { return EIO; };
    EXPECT_THROW(store().save(state), FileError);
    EXPECT_TRUE(fixtures::namesIn(folder.path()).empty()) << "no copy and no temporary file";
}

TEST_F(SnapshotFolder, LeftoverTemporaryFilesAreSweptByTheirUUIDNameAndClearingRemovesBothCopies)
{
    const std::vector<std::string> swept = {
        ".workflow-write-e621e1f8-c36c-495a-93fc-0c247a3e6e5f", ".workflow-write-E621E1F8-C36C-495A-93FC-0C247A3E6E5F"};
    const std::vector<std::string> kept = {".workflow-write-not-a-uuid",
        ".workflow-write-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.tmp", ".workflow-write-E621E1F8C36C495A93FC0C247A3E6E5F",
        "workflow-write-E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ".workflow-write-G621E1F8-C36C-495A-93FC-0C247A3E6E5F"};
    const auto plant = [&] {
        for (const auto* names : {&swept, &kept})
            for (const std::string& name : *names)
                fixtures::writeTextFile(folder.path() / name, "partial");
    };
    plant();
    store().save(SavedState());
    EXPECT_EQ(fixtures::namesIn(folder.path()).size(), kept.size());
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder.path() / name)) << name;

    SavedState state = stateWith({savedRecord(recipeSuggestion("task-1", "Copy enquiries"))});
    store().save(state);
    state.taskMemory->records[0].current.title = "Copy every enquiry";
    store().save(state);
    ASSERT_TRUE(fs::exists(previous()));
    plant();
    store().clear();
    EXPECT_EQ(fixtures::namesIn(folder.path()).size(), kept.size()) << "both copies and the leftovers go";
    EXPECT_FALSE(fs::exists(current()));
    store().clear();
}

// A scope's store keeps its copies in its own folder under its own identity:
// another account never takes them for its own.
TEST(ScopeWorkflowSnapshots, CopiesBelongToTheScopeThatWroteThem)
{
    const fixtures::StoreRoot root;
    const auto owner = root.openAccount("owner@example.com");
    const auto other = root.openAccount("other@example.com");
    owner->workflowSnapshots().save(stateWith({savedRecord(recipeSuggestion("task-1", "Copy enquiries"))}));
    ASSERT_TRUE(fs::exists(owner->savedWorkflowsFile()));
    EXPECT_EQ(owner->workflowSnapshots().loadValidated().current->scopeIdentity, owner->scopeIdentity());

    fs::copy_file(owner->savedWorkflowsFile(), other->savedWorkflowsFile());
    try {
        other->workflowSnapshots().loadValidated();
        ADD_FAILURE() << "another scope's copy was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)");
    }
}

TEST(SavedWorkflowSnapshotCopy, KeepsSavedRecordsAndCheckedResultSuggestionsSortedById)
{
    TaskMemory::Record draft = savedRecord(fixtures::plainSuggestion("task-a", "Draft"));
    TaskMemory::Record saved = savedRecord(recipeSuggestion("task-c", "Saved"));
    saved.pending = recipeSuggestion("task-c", "Newer");
    saved.history = std::vector<TaskMemory::ArchivedRevision>{
        {"task-c", fixtures::plainSuggestion("task-c", "Unchecked"), std::nullopt, Date{1}, 1, false},
        {"task-c", recipeSuggestion("task-c", "Checked"), recipeSuggestion("task-c", "Held"), Date{2}, 1, false}};
    TaskMemory::Record onlyDrafts = savedRecord(recipeSuggestion("task-e", "Saved once"));
    onlyDrafts.history = std::vector<TaskMemory::ArchivedRevision>{
        {"task-e", fixtures::plainSuggestion("task-e", "Unchecked"), std::nullopt, Date{1}, 1, false}};
    TaskMemory::Record repeated = savedRecord(recipeSuggestion("task-c", "Repeated"));
    SavedState state = stateWith({saved, draft, onlyDrafts, repeated});
    state.result = AnalysisResult{"Review",
        {recipeSuggestion("task-b", "From result"), recipeSuggestion("task-c", "Duplicate"),
            fixtures::plainSuggestion("task-d", "Unchecked"), recipeSuggestion("task-b", "Second")}};
    state.analysisVersion = 4;

    const SavedWorkflowSnapshot copy(state, snapshotOwner);
    EXPECT_EQ(copy.scopeIdentity, snapshotOwner);
    EXPECT_EQ(copy.analysisVersion, 4);
    EXPECT_FALSE(copy.lastAnalyzed);
    EXPECT_TRUE(copy.taskMemory.hasSeededHistory);
    ASSERT_EQ(copy.taskMemory.records.size(), 3U);
    const TaskMemory::Record& fromResult = copy.taskMemory.records[0];
    EXPECT_EQ(fromResult.id, "task-b");
    EXPECT_EQ(fromResult.current.title, "From result");
    EXPECT_EQ(fromResult.lastSeen.seconds, -978'307'200) << "1970 without a review time";
    EXPECT_EQ(fromResult.revision, 1);
    EXPECT_EQ(fromResult.publicationPending, false);
    EXPECT_FALSE(fromResult.history);
    const TaskMemory::Record& kept = copy.taskMemory.records[1];
    EXPECT_EQ(kept.current.title, "Saved") << "the first record of an id wins";
    EXPECT_FALSE(kept.pending);
    ASSERT_EQ(kept.archived().size(), 1U);
    EXPECT_EQ(kept.archived()[0].current.title, "Checked");
    EXPECT_FALSE(kept.archived()[0].pending);
    ASSERT_TRUE(copy.taskMemory.records[2].history);
    EXPECT_TRUE(copy.taskMemory.records[2].history->empty()) << "a list that loses every revision stays, empty";

    state.lastAnalyzed = Date{750'000'000};
    EXPECT_EQ(SavedWorkflowSnapshot(state, snapshotOwner).taskMemory.records[0].lastSeen.seconds, 750'000'000);
}

std::vector<std::string> recordTitles(const TaskMemory& memory)
{
    std::vector<std::string> titles;
    for (const TaskMemory::Record& record : memory.records)
        titles.push_back(record.id + " " + record.current.title);
    return titles;
}

std::vector<std::string> suggestionTitles(const AnalysisResult& result)
{
    std::vector<std::string> titles;
    for (const Opportunity& suggestion : result.opportunities)
        titles.push_back(suggestion.id + " " + suggestion.title);
    return titles;
}

constexpr Date mergeTime{800'000'000};

SavedWorkflowSnapshot copyOf(std::vector<TaskMemory::Record> records)
{
    SavedState saved = stateWith(std::move(records));
    saved.lastAnalyzed = Date{799'000'000};
    saved.analysisVersion = 6;
    return SavedWorkflowSnapshot(saved, snapshotOwner);
}

TEST(SavedWorkflowSnapshotMerge, AnEmptyStateTakesTheCopysRecordsResultAndReviewFields)
{
    const SavedWorkflowSnapshot copy
        = copyOf({savedRecord(recipeSuggestion("task-b", "Second")), savedRecord(recipeSuggestion("task-a", "First"))});
    SavedState state;
    copy.merging(state, mergeTime);
    ASSERT_TRUE(state.taskMemory);
    EXPECT_TRUE(state.taskMemory->hasSeededHistory);
    EXPECT_EQ(recordTitles(*state.taskMemory), (std::vector<std::string>{"task-a First", "task-b Second"}));
    ASSERT_TRUE(state.result);
    EXPECT_EQ(state.result->summary, "Saved workflows");
    EXPECT_FALSE(state.result->diagnostics);
    EXPECT_EQ(suggestionTitles(*state.result), (std::vector<std::string>{"task-a First", "task-b Second"}));
    EXPECT_EQ(state.lastAnalyzed, Date{799'000'000});
    EXPECT_EQ(state.analysisVersion, 6);
}

TEST(SavedWorkflowSnapshotMerge, TheStatesOwnRecordsResultAndFieldsWin)
{
    const SavedWorkflowSnapshot copy = copyOf({savedRecord(recipeSuggestion("task-a", "Copy's version")),
        savedRecord(recipeSuggestion("task-c", "Only in the copy"))});
    // A week-old draft goes in the prune; a fresh one stays.
    SavedState state = stateWith({savedRecord(recipeSuggestion("task-a", "State's version"), mergeTime.seconds - 10),
        savedRecord(fixtures::plainSuggestion("task-old", "Old draft"), mergeTime.seconds - 700'000),
        savedRecord(fixtures::plainSuggestion("task-new", "New draft"), mergeTime.seconds - 10)});
    state.result = AnalysisResult{"Last review", {recipeSuggestion("task-a", "Shown")}};
    state.lastAnalyzed = Date{799'500'000};
    copy.merging(state, mergeTime);
    EXPECT_EQ(recordTitles(*state.taskMemory),
        (std::vector<std::string>{"task-a State's version", "task-new New draft", "task-c Only in the copy"}));
    EXPECT_EQ(state.result->summary, "Last review");
    EXPECT_EQ(suggestionTitles(*state.result), (std::vector<std::string>{"task-a Shown", "task-c Only in the copy"}));
    EXPECT_EQ(state.lastAnalyzed, Date{799'500'000});
    EXPECT_EQ(state.analysisVersion, 6) << "an absent field is taken from the copy";
}

TEST(SavedWorkflowSnapshotMerge, AnUnseededMemoryTakesInTheResultFirst)
{
    const SavedWorkflowSnapshot copy = copyOf({savedRecord(recipeSuggestion("task-a", "Copy's version"))});
    for (const std::optional<Date> lastAnalyzed : {std::optional<Date>(), std::optional(Date{799'900'000})}) {
        SavedState state;
        state.lastAnalyzed = lastAnalyzed;
        state.result = AnalysisResult{"Last review",
            {recipeSuggestion("task-a", "From the result"), fixtures::plainSuggestion("task-d", "A draft"),
                fixtures::plainSuggestion("task-d", "Repeated")}};
        copy.merging(state, mergeTime);
        EXPECT_TRUE(state.taskMemory->hasSeededHistory);
        ASSERT_EQ(
            recordTitles(*state.taskMemory), (std::vector<std::string>{"task-a From the result", "task-d A draft"}));
        for (const TaskMemory::Record& record : state.taskMemory->records) {
            EXPECT_EQ(record.lastSeen, lastAnalyzed.value_or(mergeTime));
            EXPECT_EQ(record.revision, 1);
            EXPECT_FALSE(record.history);
        }
        EXPECT_EQ(state.taskMemory->records[0].publicationPending, false) << "a checked guide needs no hold";
        EXPECT_EQ(state.taskMemory->records[1].publicationPending, true);
        EXPECT_EQ(suggestionTitles(*state.result),
            (std::vector<std::string>{"task-a From the result", "task-d A draft", "task-d Repeated"}));
    }
}

TEST(SavedWorkflowSnapshotMerge, ACopyWithoutRecordsChangesNothing)
{
    SavedState state = stateWith({});
    state.taskMemory->hasSeededHistory = false;
    state.result = AnalysisResult{"Last review", {fixtures::plainSuggestion("task-d", "A draft")}};
    const std::string before = JsonWriter().write(state.toJson());
    copyOf({}).merging(state, mergeTime);
    EXPECT_EQ(JsonWriter().write(state.toJson()), before);
}

} // namespace
} // namespace skeinwell
