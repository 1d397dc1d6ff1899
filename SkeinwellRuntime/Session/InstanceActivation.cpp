#include "SkeinwellRuntime/Session/InstanceActivation.hpp"

#include <cstdlib>
#include <memory>
#include <sys/un.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "SkeinwellCore/Foundation/Digest.hpp"

namespace skeinwell {

namespace {

constexpr const char* activationSocketName = ".tavrin-instance.socket";
constexpr qsizetype activationLineLimit = 64;
const QByteArray activationRequest = "activate\n";
const QByteArray activationAnswer = "ok\n";
constexpr int activationWaitMilliseconds = 2000;

bool fitsSocketAddress(const std::filesystem::path& path)
{
    return path.native().size() < sizeof(sockaddr_un::sun_path);
}

QString activationServerName(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

} // namespace

std::optional<std::filesystem::path> instanceSocketPath(
    const std::filesystem::path& storageRoot, const char* runtimeDirectory)
{
    const std::filesystem::path inRoot = storageRoot / activationSocketName;
    if (fitsSocketAddress(inRoot))
        return inRoot;
    if (runtimeDirectory == nullptr || runtimeDirectory[0] != '/')
        return std::nullopt;
    const std::filesystem::path inRuntime
        = std::filesystem::path(runtimeDirectory) / ("tavrin-" + sha256Hex(storageRoot.native()) + ".socket");
    if (!fitsSocketAddress(inRuntime))
        return std::nullopt;
    return inRuntime;
}

InstanceActivationServer::InstanceActivationServer(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

InstanceActivationServer::~InstanceActivationServer() = default;

bool InstanceActivationServer::listen(const std::filesystem::path& storageRoot)
{
    const auto path = instanceSocketPath(storageRoot, std::getenv("XDG_RUNTIME_DIR"));
    if (!path)
        return false;
    m_server->close();
    QLocalServer::removeServer(activationServerName(*path));
    return m_server->listen(activationServerName(*path));
}

void InstanceActivationServer::serve(QLocalSocket* socket)
{
    const auto close = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that never finishes its line is not kept.
    QTimer::singleShot(activationWaitMilliseconds, socket, close);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, close] {
        received->append(socket->read(activationLineLimit - received->size()));
        if (!received->contains('\n')) {
            if (received->size() >= activationLineLimit)
                close();
            return;
        }
        if (*received != activationRequest || socket->bytesAvailable() > 0) {
            close();
            return;
        }
        Q_EMIT activationRequested();
        socket->write(activationAnswer);
        socket->disconnectFromServer();
    });
}

bool requestInstanceActivation(const std::filesystem::path& storageRoot)
{
    const auto path = instanceSocketPath(storageRoot, std::getenv("XDG_RUNTIME_DIR"));
    if (!path)
        return false;
    const QDeadlineTimer deadline(activationWaitMilliseconds);
    QLocalSocket socket;
    socket.connectToServer(activationServerName(*path));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(activationRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (answer.size() < activationAnswer.size() && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        answer.append(socket.read(activationAnswer.size() - answer.size()));
    }
    return answer == activationAnswer;
}

} // namespace skeinwell
