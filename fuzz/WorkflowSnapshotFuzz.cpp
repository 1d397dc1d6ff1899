// A saved-workflow copy as a scope folder holds it: reading it either
// returns a copy of the owner's saved workflows, or fails with a
// DecodingError or the verification refusal, and changes no file. A copy
// that reads is one a save can build on: saving over it succeeds and leaves
// copies that read again.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const fs::path folder = fuzzing::scratchFolder() / "scope";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path current = folder / WorkflowSnapshotStore::currentFileName;
    std::ofstream(current, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));

    // The seeds belong to this owner.
    const LocalFiles files;
    const ManualClock clock;
    const WorkflowSnapshotStore store(
        folder, "account-owner", WorkflowSnapshotStore::defaultMaximumBytes, files, clock);
    std::optional<SavedWorkflowSnapshot> copy;
    try {
        copy = store.read(current);
    } catch (const DecodingError&) {
    } catch (const AnalysisError& error) {
        fuzzing::require(error.message()
                == std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)",
            "the one refusal, naming the copy");
    }
    fuzzing::require(fuzzing::fileText(current) == text, "a read changes no byte");
    if (!copy)
        return 0;
    fuzzing::require(copy->scopeIdentity == "account-owner", "an accepted copy is the owner's");
    for (const TaskMemory::Record& record : copy->taskMemory.records)
        fuzzing::require(TaskMemory::isSaved(record) && !record.pending, "an accepted copy holds saved records only");

    store.save(SavedState());
    const WorkflowSnapshotStore::Copies copies = store.loadValidated();
    fuzzing::require(copies.current.has_value(), "a save keeps a current copy once there is one");
    return 0;
}
