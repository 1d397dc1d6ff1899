#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

// What assistive technology learns of a secret text field (`field`, a
// TextField or TextInput in password mode): a password text with `name`
// and `description`, whose text is never handed out. Qt Quick's own
// accessible for such a field reads out no name and gives the typed text in
// clear to any client on the accessibility bus, so this one replaces it.
//
// The field exposes no text interface at all: the platform bridge forwards
// the control's own text-change events, typed text included, to every
// object that has one. Its value, where a client asks for it, is
// `maskedValue`: a fixed run of mask characters whatever the field holds,
// so neither the secret nor its length is told, only that it is not empty.
class SecretFieldAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

public:
    explicit SecretFieldAccessibility(QObject* parent = nullptr);
    ~SecretFieldAccessibility() override;

    QQuickItem* field() const { return m_field; }
    void setField(QQuickItem* field);
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString description() const { return m_description; }
    void setDescription(const QString& description);

    // The value shown for a field holding `text`.
    static QString maskedValue(const QString& text);

Q_SIGNALS:
    void fieldChanged();
    void nameChanged();
    void descriptionChanged();

private:
    void announce(QAccessible::Event change);
    // Stores `text` and tells assistive technology of the change; false when
    // it was already so.
    bool assignAnnounced(QString& member, const QString& text, QAccessible::Event change);

    QPointer<QQuickItem> m_field;
    QString m_name;
    QString m_description;
};

} // namespace skeinwell
