#pragma once

#include <filesystem>
#include <optional>

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace skeinwell {

// Where the copy that holds the lease listens: ".tavrin-instance.socket" in
// the storage root, or, when that path is too long for a socket address,
// a socket named by the SHA-256 of the storage root in the private runtime
// folder `runtimeDirectory` ($XDG_RUNTIME_DIR). Never the abstract
// namespace, which has no permission check. None when neither fits.
std::optional<std::filesystem::path> instanceSocketPath(
    const std::filesystem::path& storageRoot, const char* runtimeDirectory);

// Listens for a second launch that got no lease and asks this copy to show
// itself. A client writes the line "activate" and is answered "ok"; at most
// 64 bytes are read, and anything else closes the connection unanswered.
// Lives on the GUI thread.
class InstanceActivationServer final : public QObject {
    Q_OBJECT

public:
    explicit InstanceActivationServer(QObject* parent = nullptr);
    ~InstanceActivationServer() override;

    // Replaces a stale socket (only the lease holder listens, so whatever is
    // there is left from an earlier run) and listens, readable by this user
    // alone. False when it cannot listen.
    bool listen(const std::filesystem::path& storageRoot);

Q_SIGNALS:
    // The shell shows and raises its window.
    void activationRequested();

private:
    void serve(QLocalSocket* socket);

    QLocalServer* m_server;
};

// For a launch that got no lease: asks the running copy to show itself and
// waits up to 2 s for its answer. True when it answered.
bool requestInstanceActivation(const std::filesystem::path& storageRoot);

} // namespace skeinwell
