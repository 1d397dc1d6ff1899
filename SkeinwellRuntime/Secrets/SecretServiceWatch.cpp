#include "SkeinwellRuntime/Secrets/SecretServiceWatch.hpp"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace skeinwell {

namespace {

constexpr const char* secretsService = "org.freedesktop.secrets";
constexpr const char* secretsPath = "/org/freedesktop/secrets";
constexpr const char* secretsInterface = "org.freedesktop.Secret.Service";

} // namespace

SecretServiceWatch::SecretServiceWatch(std::function<void()> changed) : m_changed(std::move(changed))
{
    // A connection of our own, so going drops every subscription at once.
    m_busName = QStringLiteral("skeinwell-keyring-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_busName);
    if (!bus.isConnected())
        return;
    // The service announces a lock or an unlock as a change of the
    // collection; the path of the collection is of no interest.
    for (const char* signal : {"CollectionChanged", "CollectionCreated", "CollectionDeleted"})
        bus.connect(QString::fromLatin1(secretsService), QString::fromLatin1(secretsPath),
            QString::fromLatin1(secretsInterface), QString::fromLatin1(signal), this, SLOT(serviceChanged()));
    m_appearance = new QDBusServiceWatcher(
        QString::fromLatin1(secretsService), bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_appearance, &QDBusServiceWatcher::serviceRegistered, this, &SecretServiceWatch::serviceChanged);
}

SecretServiceWatch::~SecretServiceWatch()
{
    delete m_appearance;
    QDBusConnection::disconnectFromBus(m_busName);
}

void SecretServiceWatch::serviceChanged()
{
    if (m_changed)
        m_changed();
}

} // namespace skeinwell
