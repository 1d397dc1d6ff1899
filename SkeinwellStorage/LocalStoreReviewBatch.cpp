#include <string>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace {

[[noreturn]] void failReviewFile()
{
    throw storedFileFailure(LocalStore::reviewFileFailure, LocalStore::reviewBatchName);
}

} // namespace

// One read answers every check at once: what is read is what was checked.
// A link, even a dangling one, another kind of entry or a file over the
// bound is the review-file message; nothing there is no batch. A file that
// reads but does not decode or validate is set aside and there is no
// batch: left in place it would fail every later load and save, and
// automatic review would stay paused for good. Its observations are still
// pending, so nothing is lost.
std::optional<BackgroundReviewBatch> LocalStore::decodedReviewBatch() const
{
    const FileRead read = m_files.readFile(reviewBatchFile(), maximumReviewBatchBytes);
    switch (read.outcome) {
    case FileRead::Outcome::missing:
        return std::nullopt;
    case FileRead::Outcome::symbolicLink:
    case FileRead::Outcome::notRegular:
    case FileRead::Outcome::tooLarge:
        failReviewFile();
    case FileRead::Outcome::read:
        break;
    }
    try {
        const nlohmann::json parsed = JsonReader::parse(read.bytes);
        BackgroundReviewBatch batch = BackgroundReviewBatch::fromJson(JsonReader(parsed));
        batch.validate();
        return batch;
    } catch (const DecodingError&) {
    } catch (const AnalysisError&) {
    }
    m_files.move(reviewBatchFile(), m_directory / rejectedReviewBatchName, false);
    return std::nullopt;
}

std::optional<BackgroundReviewBatch> LocalStore::loadBackgroundReviewBatch()
{
    return readOnStorageQueue([this] { return decodedReviewBatch(); });
}

void LocalStore::saveBackgroundReviewBatch(const std::optional<BackgroundReviewBatch>& batch)
{
    onStorageQueue([&] {
        requireWritable();
        // A batch that cannot be read safely (a link, a folder, too large)
        // is never overwritten or removed.
        const std::optional<BackgroundReviewBatch> current
            = readOnStorageQueue([this] { return decodedReviewBatch(); });
        if (!batch) {
            if (current)
                m_files.remove(reviewBatchFile());
            return;
        }
        batch->validate();
        const std::string encoded = JsonWriter().write(batch->toJson());
        if (encoded.size() > maximumReviewBatchBytes)
            failReviewFile();
        m_files.replaceAtomically(reviewBatchFile(), encoded);
        m_files.setMode(reviewBatchFile(), 0600);
    });
}

} // namespace skeinwell
