#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "SkeinwellRuntime/Secrets/Keyring.hpp"

class QDBusServiceWatcher;

namespace skeinwell {

// Follows the session's Secret Service on the session bus: a collection
// locked, unlocked, created or removed, and the service (re)appearing on the
// bus. Each calls `changed` on the thread that made the watch, which runs an
// event loop. Without a session bus nothing is ever called; nothing fails.
class SecretServiceWatch final : public QObject, public KeyringWatch {
    Q_OBJECT

public:
    explicit SecretServiceWatch(std::function<void()> changed);
    ~SecretServiceWatch() override;
    SecretServiceWatch(const SecretServiceWatch&) = delete;
    SecretServiceWatch& operator=(const SecretServiceWatch&) = delete;

private Q_SLOTS:
    void serviceChanged();

private:
    std::function<void()> m_changed;
    QString m_busName;
    QDBusServiceWatcher* m_appearance = nullptr;
};

} // namespace skeinwell
