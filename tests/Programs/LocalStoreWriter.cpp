// Writes captures into a local store for ever, as the application's capture
// loop does, until it is killed, with a saved workflow in every state.
// Started by the crash tests:
//
//   local-store-writer <storage root> <largest state in bytes> [account]
//
// With "account" it opens the scope of a signed-in account, taking over the
// older layout's history in the root. Prints "R" once the scope has loaded,
// "D <sha256>" with the digest of every state document just before it is
// moved into place, "A <id>…" with the observations of every capture whose
// write has landed, "M <id> <samples>" after each landed capture merged into
// the newest observation (these go to the journal, as do new observations
// captured one at a time; each round also folds the journal into the
// document and writes a capture whole), "Z" when it starts over
// with an empty state, "C <count>" with the file-system calls made so far
// after each round of captures, and
// "E <text>" before it stops on a failure. SKEINWELL_KILL_AT_CALL=n kills it
// at the entry of its n-th file-system call (open, write, positional write,
// sync, data sync, mode change, folder creation, rename, link or unlink),
// counted from its start; a write it lands on is cut after half its bytes
// first, as the system cuts a large write between pages when the process
// is killed.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/CaptureWriter.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace {

using namespace skeinwell;

void report(std::string line)
{
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::size_t wholeNumber(std::string_view text)
{
    std::size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The real calls, counted, keeping a copy of what goes into the state
// document's temporary file so its digest can be reported before the rename
// that puts it in place. Only one thread at a time makes them: the opener,
// then the storage queue.
class DigestReportingCalls : public PosixFileCalls {
public:
    explicit DigestReportingCalls(std::size_t killAt) : m_killAt(killAt) {}

    int openAt(int directory, const char* path, int flags, mode_t mode) override
    {
        enter();
        const int fd = PosixFileCalls::openAt(directory, path, flags, mode);
        const std::string name = std::filesystem::path(path).filename().string();
        if (fd >= 0 && (flags & O_CREAT) != 0 && name.starts_with(".activity.json.")) {
            m_stateFd = fd;
            m_bytes.clear();
        }
        return fd;
    }
    ssize_t write(int fd, const void* buffer, size_t count) override
    {
        if (isKilledAt())
            tearAndDie([&](size_t half) { return PosixFileCalls::write(fd, buffer, half); }, count);
        const ssize_t written = PosixFileCalls::write(fd, buffer, count);
        if (fd == m_stateFd && written > 0)
            m_bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(written));
        return written;
    }
    int close(int fd) override
    {
        if (fd == m_stateFd)
            m_stateFd = -1;
        return PosixFileCalls::close(fd);
    }
    ssize_t positionalWrite(int fd, const void* buffer, size_t count, off_t offset) override
    {
        if (isKilledAt())
            tearAndDie(
                [&](size_t half) { return PosixFileCalls::positionalWrite(fd, buffer, half, offset); }, count);
        return PosixFileCalls::positionalWrite(fd, buffer, count, offset);
    }
    int fsync(int fd) override
    {
        enter();
        return PosixFileCalls::fsync(fd);
    }
    int dataSync(int fd) override
    {
        enter();
        return PosixFileCalls::dataSync(fd);
    }
    int fchmod(int fd, mode_t mode) override
    {
        enter();
        return PosixFileCalls::fchmod(fd, mode);
    }
    int mkdirAt(int directory, const char* path, mode_t mode) override
    {
        enter();
        return PosixFileCalls::mkdirAt(directory, path, mode);
    }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        enter();
        return PosixFileCalls::linkAt(fromDirectory, from, toDirectory, to, flags);
    }
    int unlinkAt(int directory, const char* path, int flags) override
    {
        enter();
        return PosixFileCalls::unlinkAt(directory, path, flags);
    }
    int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override
    {
        enter();
        if (std::filesystem::path(to).filename() == LocalStore::stateFileName) {
            report("D " + sha256Hex(m_bytes));
            lastDocumentBytes = m_bytes.size();
        }
        return PosixFileCalls::renameAt(fromDirectory, from, toDirectory, to, flags);
    }

    std::atomic<std::size_t> lastDocumentBytes = 0;
    std::size_t calls() const { return m_calls; }

private:
    // The kill lands at the entry of the call, before the kernel sees it.
    void enter()
    {
        if (isKilledAt())
            die();
    }
    // Counts the call; whether the kill lands on it.
    bool isKilledAt() { return ++m_calls == m_killAt; }
    // A write the kill lands on puts down its first half.
    template <typename Write>
    [[noreturn]] void tearAndDie(Write write, size_t count)
    {
        write(count / 2);
        die();
    }
    [[noreturn]] static void die()
    {
        ::kill(::getpid(), SIGKILL);
        std::abort();
    }

    std::atomic<std::size_t> m_calls = 0;
    std::size_t m_killAt;
    int m_stateFd = -1;
    std::string m_bytes;
};

Activity workObservation(std::uint64_t serial, Date now)
{
    Activity activity;
    activity.id = "capture-" + std::to_string(serial) + "-" + std::to_string(::getpid());
    activity.timestamp = now;
    activity.lastSeen = now;
    activity.app = "Firefox";
    activity.bundleID = "org.mozilla.firefox";
    activity.title = "Order " + std::to_string(serial) + " - Shop admin";
    activity.text = "Order " + std::to_string(serial) + " for the Berlin customer is waiting for review. ";
    while (activity.text.size() < 3000)
        activity.text += "Line item " + std::to_string(activity.text.size()) + " packed and labelled. ";
    return activity;
}

// A sound automatic frame of about 20 KB whose bytes differ per serial.
AnalysisImage automaticFrame(std::uint64_t serial, const Activity& observation)
{
    std::vector<std::uint8_t> data(20'000, 0);
    data[0] = 0xFF;
    data[1] = 0xD8;
    data[2] = 0xFF;
    for (std::size_t i = 0; i < 8; ++i)
        data[3 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    data[11] = static_cast<std::uint8_t>(::getpid());
    return AnalysisImage("frame-" + observation.id, observation.id, std::move(data), AnalysisImage::Origin::automatic,
        observation.timestamp, std::nullopt, "Ambiguous visible selection", 50, true, 1);
}

// A saved workflow: its suggestion carries the built-in recipe, a checked
// guide, so the store keeps verified copies of it beside the document.
TaskMemory savedWorkflows(Date now)
{
    TaskMemory memory;
    TaskMemory::Record record;
    record.id = "task-saved";
    record.current.id = record.id;
    record.current.title = "Tag new signups";
    record.current.summary = "Each signup is tagged by hand";
    record.current.tools = {"Tally", "Mailchimp"};
    record.current.trigger = "A signup arrives";
    record.current.steps = {"Open the signup", "Tag the contact"};
    record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    record.lastSeen = now;
    memory.records.push_back(record);
    return memory;
}

// Writes a merged capture or a new observation as the model does: as what
// it changed since the write before, when nothing else was written since.
void writeAsTheModelDoes(SavedState& state, LocalStore& store)
{
    static CaptureWriter writer;
    writer.write(store.shared_from_this(), state, std::nullopt).wait();
}

// One more capture of the newest observation's window, merged into it,
// written and reported.
void mergeOnce(SavedState& state, LocalStore& store, const Clock& clock)
{
    Activity repeat = *state.activities.back();
    repeat.id = "repeat";
    repeat.timestamp = std::max(clock.now(), state.activities.back()->lastSeen + 0.001);
    repeat.lastSeen = repeat.timestamp;
    repeat.samples = 1;
    state.recordObservation(repeat, true, false, repeat.timestamp);
    writeAsTheModelDoes(state, store);
    const SharedActivity& newest = state.activities.back();
    report("M " + newest.id() + " " + std::to_string(newest->samples));
}

// A capture of another window, written and reported.
void newObservation(SavedState& state, LocalStore& store, const Clock& clock, std::uint64_t serial)
{
    static std::uint64_t extra = 0;
    const Date now = std::max(clock.now(), state.activities.back()->lastSeen + 0.001);
    Activity capture = workObservation(serial, now);
    capture.id = "single-" + std::to_string(++extra) + "-" + std::to_string(::getpid());
    capture.title = "Invoice " + std::to_string(extra);
    const Activity recorded = state.recordObservation(std::move(capture), true, false, now);
    writeAsTheModelDoes(state, store);
    report("A " + recorded.id);
}

int run(const std::filesystem::path& root, std::size_t largestState, bool account)
{
    const char* killAt = std::getenv("SKEINWELL_KILL_AT_CALL");
    DigestReportingCalls calls(killAt != nullptr ? wholeNumber(killAt) : 0);
    const auto clock = std::make_shared<SystemClock>();
    const std::shared_ptr<LocalStore> store = account
        ? LocalStore::open(std::string("https://ai.example.com"), std::string("owner@example.com"), root, clock, &calls)
        : LocalStore::open(std::nullopt, std::nullopt, root, clock, &calls);
    SavedState state = store->load();
    report("R");
    // A new scope's first document goes down before any saved workflow: copies
    // without a document are refused at the next load, by design, and a real
    // scope has its history long before a workflow is saved.
    if (!state.taskMemory)
        store->save(state);

    // About a hundred captures from empty to the largest size, ten
    // observations of about 3 KB at least.
    const std::uint64_t observationsPerCapture = std::max<std::uint64_t>(10, largestState / 330'000);
    std::vector<AnalysisImage> frames;
    for (std::uint64_t serial = 0;; ++serial) {
        // Grow to the largest size, then start over small: every size is
        // written again and again.
        if (calls.lastDocumentBytes > largestState) {
            state = SavedState();
            report("Z");
        }
        if (!state.taskMemory)
            state.taskMemory = savedWorkflows(clock->now());
        Activity latest;
        std::string acknowledged = "A";
        for (std::uint64_t i = 0; i < observationsPerCapture; ++i) {
            const Date now = clock->now();
            latest = state.recordObservation(workObservation(serial * observationsPerCapture + i, now), true, true, now);
            acknowledged += ' ' + latest.id;
        }
        frames.push_back(automaticFrame(serial, latest));
        if (frames.size() > 2)
            frames.erase(frames.begin());
        store->enqueueCapture(state, frames).wait();
        report(acknowledged);
        // Three merged captures: the journal's first record after the step,
        // then each slot overwritten once.
        for (int merge = 0; merge < 3; ++merge)
            mergeOnce(state, *store, *clock);
        // One more new observation: a step after the records of merges.
        newObservation(state, *store, *clock, serial);
        // The fold of a pause, the end of the session or an idle minute,
        // then a new observation journalled against the folded document,
        // and a capture that changes a saved workflow, written whole.
        store->foldJournal().wait();
        newObservation(state, *store, *clock, serial);
        state.taskMemory->records.front().lastSeen = clock->now();
        mergeOnce(state, *store, *clock);
        report("C " + std::to_string(calls.calls()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool account = argc == 4 && std::string_view(argv[3]) == "account";
    if (argc != 3 && !account) {
        report("E usage: local-store-writer <storage root> <largest state in bytes> [account]");
        return 2;
    }
    try {
        return run(argv[1], wholeNumber(argv[2]), account);
    } catch (const std::exception& error) {
        report(std::string("E ") + error.what());
        return 1;
    }
}
