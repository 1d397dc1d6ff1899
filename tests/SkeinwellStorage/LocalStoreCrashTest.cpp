#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellStorage/LegacyMigration.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

extern char** environ;

namespace skeinwell {
namespace {

namespace fs = std::filesystem;

// A whole number from the environment, or `fallback`.
std::size_t crashSetting(const char* name, std::size_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : fallback;
}

// The writer program on a storage root, its standard output on a pipe.
class WriterProcess {
public:
    // `killAt`, when given, is the file-system call at whose entry the
    // writer kills itself.
    WriterProcess(const fs::path& root, std::size_t largestState, bool account = false,
        std::optional<std::size_t> killAt = std::nullopt)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string limit = std::to_string(largestState);
        char accountArgument[] = "account";
        char* argv[] = {const_cast<char*>(SKEINWELL_LOCAL_STORE_WRITER), const_cast<char*>(root.c_str()),
            const_cast<char*>(limit.c_str()), account ? accountArgument : nullptr, nullptr};
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.push_back(*entry);
        const std::string killSetting = "SKEINWELL_KILL_AT_CALL=" + std::to_string(killAt.value_or(0));
        environment.push_back(const_cast<char*>(killSetting.c_str()));
        environment.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        m_output = output[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start the writer");
    }
    ~WriterProcess()
    {
        kill();
        ::close(m_output);
    }

    // Reads lines until "R"; false when the writer ended first.
    bool awaitReady()
    {
        for (;;) {
            const std::optional<std::string> line = nextLine();
            if (!line)
                return false;
            if (*line == "R")
                return true;
        }
    }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // Reads lines until one starts with `prefix`, and returns it; none when
    // the writer ended first.
    std::optional<std::string> awaitLine(std::string_view prefix)
    {
        while (const std::optional<std::string> line = nextLine()) {
            m_seen.push_back(*line);
            if (line->starts_with(prefix))
                return line;
        }
        return std::nullopt;
    }
    // Every line read so far by awaitLine.
    const std::vector<std::string>& seenLines() const { return m_seen; }
    // Every line the writer printed, once it is gone.
    std::vector<std::string> remainingLines()
    {
        std::vector<std::string> lines;
        while (const std::optional<std::string> line = nextLine())
            lines.push_back(*line);
        return lines;
    }

private:
    std::optional<std::string> nextLine()
    {
        for (;;) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const ssize_t count = ::read(m_output, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return std::nullopt; // a cut-off last line is not a line
            m_pending.append(buffer, static_cast<std::size_t>(count));
        }
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<std::string> m_seen;
};

std::string stateDigest(const fs::path& file)
{
    return fs::exists(file) ? sha256Hex(fixtures::readTextFile(file)) : "absent";
}

bool holdsEntryNamed(const fs::path& folder, const std::function<bool(const std::string&)>& matches)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (matches(entry.path().filename().string()))
            return true;
    }
    return false;
}

bool holdsStateTemporary(const fs::path& folder)
{
    return holdsEntryNamed(folder, [](const std::string& name) { return name.starts_with(".activity.json."); });
}

constexpr const char* accountURL = "https://ai.example.com";
constexpr const char* accountEmail = "owner@example.com";

std::shared_ptr<LocalStore> openScope(const fs::path& root, bool account)
{
    const auto clock = std::make_shared<SystemClock>();
    return account ? LocalStore::open(std::string(accountURL), std::string(accountEmail), root, clock)
                   : LocalStore::open(std::nullopt, std::nullopt, root, clock);
}

// The observations whose writes the writer acknowledged: "A" lines add to
// them, "M" lines give the samples an observation's merged captures brought
// it to, and "Z", the writer starting over with an empty state, forgets the
// earlier ones.
struct Acknowledged {
    std::set<std::string> ids;
    std::map<std::string, std::int64_t> samples;
};

void noteAcknowledged(const std::vector<std::string>& lines, Acknowledged& acknowledged)
{
    for (const std::string& line : lines) {
        if (line == "Z")
            acknowledged = {};
        std::istringstream words(line.substr(std::min<std::size_t>(2, line.size())));
        if (line.starts_with("A ")) {
            for (std::string id; words >> id;)
                acknowledged.ids.insert(id);
        } else if (line.starts_with("M ")) {
            std::string id;
            std::int64_t samples = 0;
            words >> id >> samples;
            acknowledged.samples[id] = samples;
        }
    }
}

// What a write leaves only while it runs: a temporary file, a workflow
// copy's temporary file, the marker of a move of the older layout.
bool isLeftOverByAWrite(const std::string& name)
{
    return (name.starts_with('.') && name.ends_with(".tmp")) || WorkflowSnapshotStore::isUncommittedWrite(name)
        || name == LegacyOwner::migrationMarkerName;
}

// Opens and loads the scope as start-up does, then saves it: every
// acknowledged observation is there exactly once, every file and folder is
// the owner's alone, and nothing a write left behind survives.
void expectSoundScope(const fs::path& root, bool account, const Acknowledged& acknowledged)
{
    std::shared_ptr<LocalStore> store;
    ASSERT_NO_THROW(store = openScope(root, account));
    LoadedScope loaded;
    ASSERT_NO_THROW(loaded = store->loadAndImages());
    ASSERT_NO_THROW(store->loadAutomaticImages());
    ASSERT_NO_THROW(store->loadBackgroundReviewBatch());
    EXPECT_FALSE(loaded.framesNotice) << *loaded.framesNotice;
    std::map<std::string, int> history;
    std::map<std::string, int> queue;
    std::map<std::string, std::int64_t> samples;
    for (const SharedActivity& entry : loaded.state.activities) {
        ++history[entry.id()];
        samples[entry.id()] = entry->samples;
    }
    // A merged observation the history dropped at its count limit keeps
    // its samples in the queue.
    for (const SharedActivity& entry : loaded.state.pendingActivities.value_or(SavedState::Observations())) {
        ++queue[entry.id()];
        samples[entry.id()] = std::max(samples[entry.id()], entry->samples);
    }
    for (const auto& counts : {history, queue})
        for (const auto& [id, count] : counts)
            EXPECT_EQ(count, 1) << id;
    for (const std::string& id : acknowledged.ids)
        EXPECT_TRUE(history.contains(id) || queue.contains(id)) << "acknowledged and lost: " << id;
    for (const auto& [id, merged] : acknowledged.samples)
        EXPECT_GE(samples[id], merged) << "merged captures acknowledged and lost: " << id;
    ASSERT_NO_THROW(store->save(loaded.state));
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const auto mode = static_cast<unsigned>(entry.symlink_status().permissions()) & 0777U;
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
        EXPECT_EQ(mode, entry.is_directory() ? 0700U : 0600U) << entry.path();
        EXPECT_FALSE(isLeftOverByAWrite(name)) << entry.path();
    }
}

// A frame of the writer's kind, captured now.
AnalysisImage frameCapturedNow(const std::string& observationID, Date now)
{
    std::vector<std::uint8_t> data(20'000, 7);
    data[0] = 0xFF;
    data[1] = 0xD8;
    data[2] = 0xFF;
    return AnalysisImage("frame-" + observationID, observationID, std::move(data), AnalysisImage::Origin::automatic,
        now, std::nullopt, "Ambiguous visible selection", 50, true, 1);
}

// The older single-folder layout as the personal scope writes it: thirty
// observations, a saved workflow with its copy, a frame, the key and a
// capture merged into the newest observation, in the capture journal.
// Returns what it acknowledged.
Acknowledged writeOlderLayout(const fs::path& root)
{
    const auto store = openScope(root, false);
    SavedState state = store->load();
    std::set<std::string> ids;
    const Date now = SystemClock().now();
    for (int i = 0; i < 30; ++i) {
        Activity observation = fixtures::reviewObservation("older-" + std::to_string(i), 0, 1);
        observation.timestamp = now - 600 + i;
        observation.lastSeen = observation.timestamp + 1;
        ids.insert(state.recordObservation(std::move(observation), true, true, now).id);
    }
    store->save(state);
    TaskMemory::Record record;
    record.id = "task-saved";
    record.current = fixtures::plainSuggestion("task-saved", "Tag new signups", {"older-0"});
    record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    record.lastSeen = now;
    state.taskMemory = TaskMemory();
    state.taskMemory->records.push_back(record);
    store->save(state);
    store->saveAutomaticImages({frameCapturedNow("older-29", now)});
    fixtures::recordMergedCapture(state);
    store->enqueueCapture(state, std::nullopt).wait();
    return {ids, {{state.activities.back().id(), state.activities.back()->samples}}};
}

// A start of the personal scope, whose folder is the older layout's root, as
// the application starts it: load, then write back what was loaded.
void startPersonalScope(const fs::path& root)
{
    std::shared_ptr<LocalStore> store;
    ASSERT_NO_THROW(store = openScope(root, false));
    LoadedScope loaded;
    ASSERT_NO_THROW(loaded = store->loadAndImages());
    EXPECT_NO_THROW({
        store->saveImages(loaded.attachedImages);
        store->saveAutomaticImages(loaded.automaticImages);
        store->saveIfChanged(loaded.state);
    });
}

// A writer runs queued capture writes with growing states, changing frames
// and a saved workflow, and is killed at random moments, often inside a
// large write. After every kill the scope loads (the copies verify, the
// frames read), the state document is byte for byte the last or the one
// before the last that the writer put in place, a left temporary file of the
// document is gone after the load and one of a copy after the next save. KILL_ROUNDS and KILL_STATE_BYTES
// set the rounds and the largest state; scripts/storage-kill-test runs the
// long form.
TEST(LocalStoreCrash, KilledWriterLeavesALoadableScopeWithTheOldOrTheNewDocument)
{
    const std::size_t rounds = crashSetting("KILL_ROUNDS", 50);
    const std::size_t largestState = crashSetting("KILL_STATE_BYTES", 2'000'000);
    const auto seed = static_cast<std::uint32_t>(crashSetting("KILL_SEED", std::random_device()()));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 250);
    RecordProperty("seed", std::to_string(seed));

    fixtures::TemporaryFolder folder;
    const fs::path root = folder.path() / "Skeinwell";
    const fs::path file = root / LocalStore::stateFileName;
    std::size_t killsInsideWrite = 0;
    std::size_t documents = 0;
    Acknowledged acknowledged;
    for (std::size_t round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        std::vector<std::string> written = {stateDigest(file)};
        WriterProcess writer(root, largestState);
        ASSERT_TRUE(writer.awaitReady()) << ::testing::PrintToString(writer.remainingLines());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        writer.kill();
        const std::vector<std::string> lines = writer.remainingLines();
        for (const std::string& line : lines) {
            ASSERT_FALSE(line.starts_with("E ")) << line;
            if (line.starts_with("D "))
                written.push_back(line.substr(2));
        }
        documents += written.size() - 1;
        killsInsideWrite += holdsStateTemporary(root) ? 1 : 0;

        const std::string onDisk = stateDigest(file);
        const std::size_t last = written.size() - 1;
        EXPECT_TRUE(onDisk == written[last] || (last > 0 && onDisk == written[last - 1]))
            << "the document on disk is neither of the last two written";
        noteAcknowledged(lines, acknowledged);
        expectSoundScope(root, false, acknowledged);
        if (::testing::Test::HasFailure())
            break;
    }
    RecordProperty("documents", std::to_string(documents));
    RecordProperty("killsInsideWrite", std::to_string(killsInsideWrite));
    std::cout << rounds << " rounds, " << documents << " documents written, " << killsInsideWrite
              << " kills inside a state write, seed " << seed << "\n";
}

// The writer killed at the entry of its file-system calls in turn (a write
// cut after half its bytes, as a kill cuts a large one), from its start:
// opening a new scope (the privacy key's creation) or taking over the older
// layout's history into an account, the first load and save, and
// KILL_AIMED_CAPTURES rounds of captures, each with new observations that go
// to the journal as steps, merged captures, the fold that writes the
// journalled state whole (a pause, the end or an idle minute) and a capture
// written whole. KILL_AIMED_STRIDE picks every n-th call;
// `make test` runs one capture and every tenth call,
// scripts/storage-kill-test three captures and every call. After every kill
// the scope loads as at start-up with every acknowledged observation, and
// nothing is left half-written.
TEST(LocalStoreCrash, AKillAtEveryFileCallLosesNothingAcknowledged)
{
    const std::size_t captures = crashSetting("KILL_AIMED_CAPTURES", 1);
    const std::size_t stride = std::max<std::size_t>(1, crashSetting("KILL_AIMED_STRIDE", 10));
    struct Scenario {
        const char* name;
        bool account;
    };
    for (const Scenario& scenario : {Scenario {"a new personal scope", false},
             Scenario {"the older layout moving into an account", true}}) {
        SCOPED_TRACE(scenario.name);
        fixtures::TemporaryFolder prepared;
        const Acknowledged older = scenario.account ? writeOlderLayout(prepared.path() / "Skeinwell") : Acknowledged();
        const auto prepare = [&](const fs::path& root) {
            if (scenario.account)
                fs::copy(prepared.path() / "Skeinwell", root, fs::copy_options::recursive);
            return older;
        };
        // A run without a kill counts the calls up to the last capture.
        std::size_t calls = 0;
        {
            fixtures::TemporaryFolder folder;
            const fs::path root = folder.path() / "Skeinwell";
            prepare(root);
            WriterProcess writer(root, 2'000'000, scenario.account);
            for (std::size_t i = 0; i < captures; ++i) {
                const std::optional<std::string> line = writer.awaitLine("C ");
                ASSERT_TRUE(line) << ::testing::PrintToString(writer.seenLines());
                calls = static_cast<std::size_t>(std::stoull(line->substr(2)));
            }
        }
        std::size_t killedBeforeLoaded = 0;
        std::size_t kills = 0;
        for (std::size_t call = 1; call <= calls; call += stride) {
            ++kills;
            SCOPED_TRACE("killed at call " + std::to_string(call));
            fixtures::TemporaryFolder folder;
            const fs::path root = folder.path() / "Skeinwell";
            Acknowledged acknowledged = prepare(root);
            std::vector<std::string> lines;
            {
                // Calls may differ a little from the counting run: a writer
                // that gets past the captures without dying is stopped.
                WriterProcess writer(root, 2'000'000, scenario.account, call);
                for (std::size_t i = 0; i <= captures && writer.awaitLine("C "); ++i) {
                }
                writer.kill();
                lines = writer.seenLines();
                const std::vector<std::string> rest = writer.remainingLines();
                lines.insert(lines.end(), rest.begin(), rest.end());
            }
            for (const std::string& line : lines)
                ASSERT_FALSE(line.starts_with("E ")) << line;
            killedBeforeLoaded += std::ranges::find(lines, "R") == lines.end() ? 1 : 0;
            noteAcknowledged(lines, acknowledged);
            // The root is also the personal scope's folder: a start without
            // signing in comes between the kill and the account's next one.
            if (scenario.account)
                startPersonalScope(root);
            expectSoundScope(root, scenario.account, acknowledged);
            if (::testing::Test::HasFailure())
                return;
        }
        std::cout << scenario.name << ": " << calls << " file-system calls through " << captures << " captures, "
                  << kills << " kills at every " << stride << ". of them, " << killedBeforeLoaded
                  << " before the first load finished\n";
    }
}

constexpr const char* fullDiskFolderVariable = "SKEINWELL_FULL_DISK_FOLDER";

// Observations of about 3 KB each, seen in the minutes before now.
SavedState stateOfSize(std::size_t observations)
{
    SavedState state;
    const double start = SystemClock().now() - fixtures::reviewEpoch - 3600;
    for (std::size_t i = 0; i < observations; ++i) {
        Activity activity = fixtures::reviewObservation(
            "full-disk-" + std::to_string(i), start + static_cast<double>(i), start + static_cast<double>(i) + 1);
        activity.text.resize(3000, 'x');
        state.activities.emplace_back(std::move(activity));
    }
    return state;
}

bool writeProcessMap(const char* file, const std::string& text)
{
    std::ofstream out(file);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Runs only inside the child that the test below starts: it takes a private
// mount namespace (and a user namespace when not root), makes every mount
// private so nothing propagates out, and mounts a small tmpfs on the folder
// it is given.
TEST(LocalStoreFullDisk, DISABLED_InsidePrivateMount)
{
    const char* folderText = std::getenv(fullDiskFolderVariable);
    ASSERT_NE(folderText, nullptr);
    const fs::path folder = folderText;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
        GTEST_SKIP() << "the kernel refuses a private mount namespace: " << std::strerror(errno);
    if (uid != 0
        && !(writeProcessMap("/proc/self/setgroups", "deny")
            && writeProcessMap("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            && writeProcessMap("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")))
        GTEST_SKIP() << "the kernel refuses the user namespace's identity maps";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "the kernel refuses private mounts: " << std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") != 0)
        GTEST_SKIP() << "the kernel refuses a tmpfs in the namespace: " << std::strerror(errno);

    const fs::path root = folder / "Skeinwell";
    const auto clock = std::make_shared<SystemClock>();
    std::shared_ptr<LocalStore> store = LocalStore::open(std::nullopt, std::nullopt, root, clock);
    store->loadAndImages();
    store->save(stateOfSize(20));
    const fs::path file = root / LocalStore::stateFileName;
    const std::string old = fixtures::readTextFile(file);

    // Fill the disk, then leave about 20 KB: the next state needs far more.
    const fs::path filler = folder / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())))
            out.flush();
    }
    fs::resize_file(filler, fs::file_size(filler) - 20'000);
    const SavedState larger = stateOfSize(60);

    try {
        store->save(larger);
        ADD_FAILURE() << "a save on a full disk succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
    }
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(fixtures::readTextFile(file), old);
    EXPECT_FALSE(holdsStateTemporary(root));

    // Captures queued behind the one that failed, and every write after
    // them, fail with its reason: the files are sound, the disk is full.
    std::vector<LocalStoreWrite> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(store->enqueueCapture(larger, std::nullopt));
    for (std::size_t i = 0; i < queued.size(); ++i) {
        SCOPED_TRACE("capture " + std::to_string(i));
        try {
            queued[i].wait();
            ADD_FAILURE() << "a capture on a full disk was written";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not the disk's failure: " << error.what();
        }
    }
    try {
        store->save(stateOfSize(1));
        ADD_FAILURE() << "a read-only store saved";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
    }
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(fixtures::readTextFile(file), old);
    EXPECT_FALSE(holdsStateTemporary(root));
    EXPECT_EQ(LocalStore::open(std::nullopt, std::nullopt, root, clock)->load().activities.size(), 20U);

    // Once there is room again a fresh store loads the old state and saves.
    fs::remove(filler);
    store = LocalStore::open(std::nullopt, std::nullopt, root, clock);
    EXPECT_EQ(store->load().activities.size(), 20U);
    store->save(larger);
    EXPECT_EQ(LocalStore::open(std::nullopt, std::nullopt, root, clock)->load().activities.size(), 60U);
}

// A real full file system: a small tmpfs that the child above mounts in its
// own mount namespace, so nothing is mounted for anyone else.
TEST(LocalStoreFullDisk, SaveOnAFullFileSystemKeepsTheOldDocument)
{
    fixtures::TemporaryFolder folder;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string variable = std::string(fullDiskFolderVariable) + "=" + folder.path().string();
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char filter[] = "--gtest_filter=LocalStoreFullDisk.DISABLED_InsidePrivateMount";
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(self.c_str()), filter, alsoDisabled, nullptr};

    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    }
    ::close(output[0]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    if (text.find("[  SKIPPED ]") != std::string::npos) {
        const std::size_t reason = text.find("Skipped");
        GTEST_SKIP() << (reason != std::string::npos ? text.substr(reason, text.find('\n', reason) - reason) : text);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
} // namespace skeinwell
