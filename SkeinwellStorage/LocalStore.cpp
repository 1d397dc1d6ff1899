#include "SkeinwellStorage/LocalStore.hpp"

#include <stdexcept>

#include "SkeinwellCore/Files/StorageRoot.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellStorage/LegacyMigration.hpp"
#include "SkeinwellStorage/ScopeKey.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

LocalFiles storeFiles(FileCalls* calls) { return calls != nullptr ? LocalFiles(*calls) : LocalFiles(); }

} // namespace

LocalStore::LocalStore(Token, std::shared_ptr<const Clock> clock, FileCalls* calls)
    : m_files(storeFiles(calls)), m_clock(std::move(clock)), m_calls(calls),
      // Normal priority: the GUI thread waits on this queue's synchronous
      // calls. The only async job, the queued capture write, reports its
      // own outcome, so nothing reaches the handler.
      m_storageQueue("local-storage", 0, [](std::exception_ptr) {})
{
    if (!m_clock)
        throw std::invalid_argument("a local store needs a clock");
}

std::shared_ptr<LocalStore> LocalStore::open(const std::optional<std::string>& serviceURL,
    const std::optional<std::string>& email, const std::optional<fs::path>& baseDirectory,
    std::shared_ptr<const Clock> clock, FileCalls* calls)
{
    auto store = std::make_shared<LocalStore>(Token {}, std::move(clock), calls);
    const LocalFiles& files = store->m_files;
    const fs::path root = baseDirectory ? *baseDirectory : storageRoot(files);
    store->m_scopeIdentity = identity(serviceURL, email);
    store->m_directory = serviceURL ? root / accountsFolderName / store->m_scopeIdentity : root;

    files.makePrivateDirectory(root);
    files.makePrivateDirectory(store->m_directory);
    if (!serviceURL)
        settleLegacyMoveFromRoot(files, root);
    else if (email && !Text::trimmed(*email).empty()
        && migrateLegacy(files, root, store->m_directory, store->m_scopeIdentity))
        store->m_adoptedIdentity = std::string(personalIdentity);

    const fs::path keyFile = store->m_directory / keyFileName;
    store->m_redactionScopeKey = obtainScopeKey(files, keyFile);
    // Also for a key that already existed: an older copy may have left it
    // readable by others.
    files.setMode(keyFile, 0600);
    return store;
}

fs::path LocalStore::file() const { return m_directory / "activity.json"; }

AnalysisResponseCache LocalStore::analysisCache() const
{
    return AnalysisResponseCache(m_directory / "analysis-checkpoints", m_clock.get(), m_calls);
}

AnalysisResponseCache LocalStore::setupCache() const
{
    return AnalysisResponseCache(m_directory / "setup-checkpoints", m_clock.get(), m_calls);
}

EvidenceLedger LocalStore::evidenceLedger() const { return EvidenceLedger(m_directory / "evidence-parts", m_calls); }

fs::path LocalStore::savedWorkflowsFile() const { return m_directory / WorkflowSnapshotStore::currentFileName; }

fs::path LocalStore::previousWorkflowsFile() const { return m_directory / WorkflowSnapshotStore::previousFileName; }

WorkflowSnapshotStore LocalStore::workflowSnapshots() const
{
    return WorkflowSnapshotStore(m_directory, m_scopeIdentity, WorkflowSnapshotStore::defaultMaximumBytes, m_files,
        *m_clock, m_adoptedIdentity);
}

bool LocalStore::isWritable()
{
    return onStorageQueue([this] { return m_writable; });
}

bool LocalStore::writable() const
{
    requireStorageQueue();
    return m_writable;
}

void LocalStore::setWritable(bool writable)
{
    requireStorageQueue();
    m_writable = writable;
    if (writable)
        m_readOnlyCause = nullptr;
}

void LocalStore::requireStorageQueue() const
{
    if (!isOnStorageQueue())
        throw std::logic_error("the writable flag is used only on the storage queue");
}

} // namespace skeinwell
