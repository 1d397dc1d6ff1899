#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Review/Demo.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellRuntime/Model/ImageImport.hpp"
#include "SkeinwellRuntime/Model/ScreenshotPicker.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// Completes `done` once every outcome of `waits`, from `next` on, has
// completed, one after the other; their errors are of no interest.
void awaitCloudTasksInOrder(
    MainExecutor& main, std::shared_ptr<std::vector<SharedOutcome<void>>> waits, std::size_t next, SharedOutcome<void> done)
{
    if (next == waits->size()) {
        done.complete();
        return;
    }
    (*waits)[next].then(main, [&main, waits, next, done](SharedOutcome<void>) mutable {
        awaitCloudTasksInOrder(main, std::move(waits), next + 1, std::move(done));
    });
}

SharedOutcome<void> completedRemoval()
{
    SharedOutcome<void> done;
    done.complete();
    return done;
}

// Drops the images of `observationID`; whether any went.
bool dropImagesOf(std::vector<AnalysisImage>& images, const std::string& observationID)
{
    return std::erase_if(images, [&](const AnalysisImage& image) { return image.observationID == observationID; })
        > 0;
}

} // namespace

SharedOutcome<void> AppModel::stopCloudWork()
{
    std::optional<SharedOutcome<void>> analysisEnded = m_analysisTask ? m_analysisTask->ended : std::nullopt;
    std::optional<SharedOutcome<void>> backgroundEnded = m_backgroundTask ? m_backgroundTask->ended : std::nullopt;
    stopBackgroundWork();
    cancelAnalysis();
    cancelSetupResearch();
    auto waits = std::make_shared<std::vector<SharedOutcome<void>>>();
    for (const auto* outcome : {&m_setupCancellationTask, &analysisEnded, &backgroundEnded})
        if (*outcome)
            waits->push_back(**outcome);
    SharedOutcome<void> done;
    awaitCloudTasksInOrder(m_platform.main, std::move(waits), 0, done);
    return done;
}

void AppModel::setIsRemovingData(bool removing)
{
    if (m_isRemovingData == removing)
        return;
    m_isRemovingData = removing;
    Q_EMIT isRemovingDataChanged();
}

SharedOutcome<void> AppModel::deleteActivity(const std::string& id)
{
    if (m_isDemo || m_isRemovingData || !m_store || !m_state.retainedObservationIDs().contains(id))
        return completedRemoval();
    SharedOutcome<void> done;
    setIsRemovingData(true);
    invalidateCapture();
    stopCloudWork().then(
        m_platform.main, [this, token = m_liveness.token(), store = m_store, id, done](SharedOutcome<void>) mutable {
            if (!token.isAlive())
                return void(done.complete());
            afterHistorySwitch([this, token, store, id, done]() mutable {
                if (!token.isAlive())
                    return void(done.complete());
                finishDeletingActivity(store, id, std::move(done));
            });
        });
    return done;
}

void AppModel::finishDeletingActivity(
    const std::shared_ptr<LocalStore>& store, const std::string& id, SharedOutcome<void> done)
{
    if (m_store != store)
        return endRemoval(std::move(done));
    try {
        if (m_backgroundBatch
            && std::ranges::any_of(m_backgroundBatch->entries, [&](const Activity& entry) { return entry.id == id; })) {
            store->saveBackgroundReviewBatch(std::nullopt);
            m_backgroundBatch.reset();
        }
        SavedState state = m_state;
        state.removeActivity(id);
        store->save(state);
        setState(std::move(state));
        std::vector<AnalysisImage> attached = m_screenshots;
        if (dropImagesOf(attached, id)) {
            store->saveImages(attached);
            setScreenshots(std::move(attached));
        }
        std::vector<AnalysisImage> frames = m_automaticImages;
        if (dropImagesOf(frames, id)) {
            store->saveAutomaticImages(frames);
            setAutomaticImages(std::move(frames));
        }
    } catch (...) {
        failRemoval(removeObservationFailedPrefix, std::current_exception());
        return endRemoval(std::move(done));
    }
    cleanRemovedReferences(
        store, {id}, {id}, {}, std::string(observationRemovedStatus), removeObservationFailedPrefix, std::move(done));
}

SharedOutcome<void> AppModel::removeScreenshot(const std::string& imageID)
{
    if (m_isDemo || m_isRemovingData || !m_store)
        return completedRemoval();
    const std::vector<AnalysisImage> images = activityScreenshots();
    const auto image = std::ranges::find(images, imageID, &AnalysisImage::id);
    if (image == images.end())
        return completedRemoval();
    SharedOutcome<void> done;
    setIsRemovingData(true);
    invalidateCapture();
    stopCloudWork().then(m_platform.main,
        [this, token = m_liveness.token(), store = m_store, removed = *image, done](SharedOutcome<void>) mutable {
            if (!token.isAlive())
                return void(done.complete());
            afterHistorySwitch([this, token, store, removed, done]() mutable {
                if (!token.isAlive())
                    return void(done.complete());
                finishRemovingScreenshot(store, removed, std::move(done));
            });
        });
    return done;
}

void AppModel::finishRemovingScreenshot(
    const std::shared_ptr<LocalStore>& store, const AnalysisImage& image, SharedOutcome<void> done)
{
    if (m_store != store)
        return endRemoval(std::move(done));
    const auto sameImage = [&](const AnalysisImage& candidate) { return candidate.id == image.id; };
    try {
        if (m_backgroundBatch && std::ranges::any_of(m_backgroundBatch->images, sameImage)) {
            store->saveBackgroundReviewBatch(std::nullopt);
            m_backgroundBatch.reset();
        }
        if (std::ranges::any_of(m_automaticImages, sameImage)) {
            std::vector<AnalysisImage> frames = m_automaticImages;
            std::erase_if(frames, sameImage);
            store->saveAutomaticImages(frames);
            setAutomaticImages(std::move(frames));
        } else {
            std::vector<AnalysisImage> attached = m_screenshots;
            std::erase_if(attached, sameImage);
            store->saveImages(attached);
            setScreenshots(std::move(attached));
        }
    } catch (...) {
        failRemoval(removeScreenshotFailedPrefix, std::current_exception());
        return endRemoval(std::move(done));
    }
    cleanRemovedReferences(store, {image.observationID}, {}, {image}, std::string(screenshotRemovedStatus),
        removeScreenshotFailedPrefix, std::move(done));
}

void AppModel::cleanRemovedReferences(const std::shared_ptr<LocalStore>& store, std::set<std::string> cachedIDs,
    std::set<std::string> ledgerIDs, std::vector<AnalysisImage> images, std::string status,
    std::string_view failurePrefix, SharedOutcome<void> done)
{
    // Both clean-ups list and read whole folders, and the ledger's folder
    // lock may be held by a maintenance prune: never on the GUI thread.
    auto clean = m_platform.workers.submit(
        [store, cachedIDs = std::move(cachedIDs), ledgerIDs = std::move(ledgerIDs), images = std::move(images)](
            std::stop_token) {
            store->analysisCache().removeReferencing(cachedIDs);
            const std::vector<EvidenceLedger::Stamp> stamps = EvidenceLedger::attachments(images);
            store->evidenceLedger().removeReferencing(ledgerIDs, {stamps.begin(), stamps.end()});
        });
    clean.outcome().then(m_platform.main,
        [this, token = m_liveness.token(), status = std::move(status), failurePrefix, done](
            SharedOutcome<void> outcome) mutable {
            if (!token.isAlive())
                return void(done.complete());
            try {
                outcome.get();
                setStatus(status);
            } catch (...) {
                failRemoval(failurePrefix, std::current_exception());
            }
            endRemoval(std::move(done));
        });
}

void AppModel::failRemoval(std::string_view prefix, const std::exception_ptr& failure)
{
    pause(false);
    setError(std::string(prefix) + errorDescription(failure));
}

void AppModel::endRemoval(SharedOutcome<void> done)
{
    setIsRemovingData(false);
    startInteractionMonitoring();
    scheduleBackgroundAnalysis();
    done.complete();
}

SharedOutcome<void> AppModel::clearHistory()
{
    if (m_isRemovingData)
        return completedRemoval();
    SharedOutcome<void> done;
    setIsRemovingData(true);
    stopCloudWork().then(m_platform.main, [this, token = m_liveness.token(), done](SharedOutcome<void>) mutable {
        if (!token.isAlive())
            return void(done.complete());
        finishClearingHistory(std::move(done));
    });
    return done;
}

void AppModel::finishClearingHistory(SharedOutcome<void> done)
{
    pause(true);
    // Deleting before the history is in would leave its files to land
    // after the owner was told they were gone.
    if (m_isLoadingHistory)
        return whenHistoryLoaded([this, done]() mutable { finishClearingHistory(std::move(done)); });
    const auto reset = [this](SharedOutcome<void> done) {
        setState(SavedState());
        setScreenshots({});
        setAutomaticImages({});
        m_backgroundBatch.reset();
        setIsDemo(false);
        setStatus(std::string(historyDeletedStatus));
        setIsRemovingData(false);
        done.complete();
    };
    if (!m_store)
        return reset(std::move(done));
    // Removing a whole scope's files may take a while; the GUI thread does
    // not wait for it.
    auto removal
        = m_platform.workers.submit([store = m_store](std::stop_token) { store->deleteHistory(); });
    removal.outcome().then(m_platform.main,
        [this, token = m_liveness.token(), store = m_store, reset, done](SharedOutcome<void> outcome) mutable {
            if (!token.isAlive())
                return void(done.complete());
            try {
                outcome.get();
            } catch (...) {
                setError(std::string(deleteHistoryFailedPrefix) + errorDescription(std::current_exception()));
                setIsRemovingData(false);
                return void(done.complete());
            }
            // Another scope opened meanwhile keeps its state.
            if (m_store != store) {
                setIsRemovingData(false);
                return void(done.complete());
            }
            reset(std::move(done));
        });
}

void AppModel::attachScreenshot(const std::string& observationID)
{
    if (!m_allowExternalWork || !mayAttachScreenshot())
        return;
    if (!screenshotPicker)
        return;
    screenshotPicker->pick(attachPrompt,
        [this, token = m_liveness.token(), observationID](std::optional<std::filesystem::path> file) {
            // The chooser does not hold the model: what it checked before may
            // have changed while it was open.
            if (!token.isAlive() || !file || !mayAttachScreenshot())
                return;
            importScreenshot(observationID, *file);
        });
}

bool AppModel::mayAttachScreenshot()
{
    if (!m_store) {
        setError(std::string(attachStorageUnavailableError));
        return false;
    }
    if (m_isAnalyzing || m_isDemo || m_screenshots.size() >= maximumAttachedScreenshots) {
        setError(std::string(attachLimitError));
        return false;
    }
    return true;
}

void AppModel::importScreenshot(const std::string& observationID, const std::filesystem::path& file)
{
    try {
        if (std::ranges::none_of(
                m_state.activities, [&](const SharedActivity& entry) { return entry.id() == observationID; })
            || !m_platform.imageImport)
            throw AnalysisError(std::string(unreadableImageError));
        std::vector<std::uint8_t> jpeg = m_platform.imageImport->importedJpeg(file);
        if (jpeg.empty() || jpeg.size() > AnalysisImage::maximumBytes)
            throw AnalysisError(std::string(oversizedImageError));
        std::vector<AnalysisImage> attached = m_screenshots;
        attached.emplace_back(Random::uuidUpper(), observationID, std::move(jpeg), std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        if (m_store)
            m_store->saveImages(attached);
        setScreenshots(std::move(attached));
    } catch (const std::exception& failure) {
        setError(failure.what());
    }
}

void AppModel::setFeedback(const std::string& id, const std::string& value)
{
    if (m_isDemo || !m_state.result)
        return;
    SavedState state = m_state;
    const auto suggestion = std::ranges::find(state.result->opportunities, id, &Opportunity::id);
    if (suggestion == state.result->opportunities.end())
        return;
    suggestion->feedback = value;
    setState(state);
    if (state.taskMemory) {
        state.taskMemory->setFeedback(id, value);
        setState(std::move(state));
    }
    persist();
}

void AppModel::revealData()
{
    if (!m_allowExternalWork || !m_store || !m_platform.openFolder)
        return;
    const std::filesystem::path folder = m_store->directory();
    // Where no file browser opens, the owner still learns where the data is.
    m_platform.openFolder(
        folder, [this, alive = m_liveness.token(), &main = m_platform.main, folder](bool opened) {
            if (opened)
                return;
            main.post([this, alive, folder] {
                if (alive.isAlive())
                    setError(std::string(dataFolderNotOpenedPrefix) + folder.string() + ".");
            });
        });
}

SavedState::Observations AppModel::activities() const
{
    if (m_isDemo)
        return sharedActivities(Demo::entries(m_platform.clock.now()));
    return m_state.activities;
}

std::shared_ptr<const AnalysisResult> AppModel::result() const
{
    if (m_publishedResultAt != m_resultInputsRevision) {
        m_publishedResult = publishedResult();
        m_publishedResultAt = m_resultInputsRevision;
    }
    return m_publishedResult;
}

std::shared_ptr<const AnalysisResult> AppModel::publishedResult() const
{
    if (m_isDemo)
        return m_demoResult ? std::make_shared<const AnalysisResult>(*m_demoResult) : nullptr;
    if (!m_state.result)
        return nullptr;
    AnalysisResult base;
    if (m_state.taskMemory)
        base = m_state.taskMemory->publishedResult(*m_state.result);
    else if (m_state.analysisVersion == resultVersionWithoutTaskMemory)
        base = *m_state.result;
    else
        return nullptr;
    std::erase_if(base.opportunities, [](const Opportunity& suggestion) {
        const bool checkedGuide
            = suggestion.researchedSetup && GuidePublication::canPublish(*suggestion.researchedSetup);
        return !checkedGuide && !MakeTaggingGuide::supports(suggestion);
    });
    return std::make_shared<const AnalysisResult>(std::move(base));
}

AnalysisInput AppModel::analysisInput() const { return AnalysisInput(activityValues(m_state.activities)); }

std::vector<AnalysisImage> AppModel::activityScreenshots() const
{
    std::vector<AnalysisImage> images = m_screenshots;
    images.insert(images.end(), m_automaticImages.begin(), m_automaticImages.end());
    return images;
}

std::int64_t AppModel::blockedWorkflowCount() const
{
    if (!m_state.taskMemory)
        return 0;
    return std::ranges::count_if(m_state.taskMemory->records, [&](const TaskMemory::Record& record) {
        if (!record.isPublicationPending() || record.current.feedback == dismissedFeedback)
            return false;
        const bool blocked = record.current.researchedSetup && !record.current.researchedSetup->blocker.empty();
        return blocked || (m_state.setupFailures && m_state.setupFailures->contains(record.id));
    });
}

} // namespace skeinwell
