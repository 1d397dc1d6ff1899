#include "Skeinwell/Components/SecretFieldAccessibility.hpp"

#include <QAccessibleObject>
#include <QHash>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

namespace skeinwell {

namespace {

// Mask characters shown for a field that holds anything: a fixed count, so
// the length of the secret is not told either.
constexpr int maskLength = 8;
constexpr char16_t maskCharacter = u'\u2022';

QHash<QObject*, QPointer<SecretFieldAccessibility>>& secretFields()
{
    static QHash<QObject*, QPointer<SecretFieldAccessibility>> fields;
    return fields;
}

// Whether nothing of `item` can be seen: scrolled out of a clipping view or
// out of its window.
bool outsideView(const QQuickItem* item)
{
    const QQuickWindow* shown = item->window();
    if (shown == nullptr)
        return true;
    QRectF seen = item->mapRectToScene(item->boundingRect()) & QRectF(QPointF(0, 0), shown->size());
    for (const QQuickItem* ancestor = item->parentItem(); ancestor != nullptr && !seen.isEmpty();
         ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            seen &= ancestor->mapRectToScene(ancestor->boundingRect());
    }
    return seen.isEmpty();
}

class SecretFieldAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    SecretFieldAccessible(QQuickItem* field, SecretFieldAccessibility* owner) : QAccessibleObject(field), m_owner(owner) {}

    QQuickItem* field() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return field()->window(); }

    // The nearest ancestor that assistive technology sees, as Qt Quick's own
    // items find theirs, or the window.
    QAccessibleInterface* parent() const override
    {
        for (QQuickItem* ancestor = field()->parentItem(); ancestor != nullptr; ancestor = ancestor->parentItem()) {
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ancestor))
                return accessible;
        }
        return field()->window() != nullptr ? QAccessible::queryAccessibleInterface(field()->window()) : nullptr;
    }

    // The field's inner items (its text, placeholder and frame) would tell
    // what the field holds: none is exposed.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return m_owner ? m_owner->name() : QString();
        case QAccessible::Description:
            return m_owner ? m_owner->description() : QString();
        case QAccessible::Value:
            return SecretFieldAccessibility::maskedValue(field()->property("text").toString());
        default:
            return {};
        }
    }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.passwordEdit = true;
        state.focusable = true;
        state.focused = field()->hasActiveFocus();
        state.invisible = !field()->isVisible();
        state.offscreen = outsideView(field());
        state.disabled = !field()->isEnabled();
        state.readOnly = field()->property("readOnly").toBool();
        return state;
    }

    QRect rect() const override
    {
        QQuickWindow* shown = field()->window();
        if (shown == nullptr)
            return {};
        const QRectF inScene = field()->mapRectToScene(QRectF(0, 0, field()->width(), field()->height()));
        return inScene.toAlignedRect().translated(shown->mapToGlobal(QPoint(0, 0)));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // A screen reader moves the keyboard to the field through this action.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString& action) override
    {
        if (action == setFocusAction())
            field()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SecretFieldAccessibility> m_owner;
};

QAccessibleInterface* secretFieldFactory(const QString&, QObject* object)
{
    const auto found = secretFields().constFind(object);
    if (found == secretFields().constEnd() || found.value().isNull())
        return nullptr;
    return new SecretFieldAccessible(static_cast<QQuickItem*>(object), found.value());
}

// Qt Quick makes the field's own accessible as soon as the field is made
// while assistive technology listens, before any property of ours is set:
// that one is dropped, so the next query reaches the factory above.
void replaceAccessible(QQuickItem* field)
{
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(field);
    if (current != nullptr && dynamic_cast<SecretFieldAccessible*>(current) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

SecretFieldAccessibility::SecretFieldAccessibility(QObject* parent) : QObject(parent)
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&secretFieldFactory);
        return true;
    }();
}

SecretFieldAccessibility::~SecretFieldAccessibility()
{
    if (m_field)
        secretFields().remove(m_field.data());
}

void SecretFieldAccessibility::setField(QQuickItem* field)
{
    if (m_field == field)
        return;
    if (m_field)
        secretFields().remove(m_field.data());
    m_field = field;
    if (field != nullptr) {
        secretFields().insert(field, this);
        connect(field, &QObject::destroyed, this, [key = static_cast<QObject*>(field)] { secretFields().remove(key); });
        replaceAccessible(field);
    }
    Q_EMIT fieldChanged();
}

bool SecretFieldAccessibility::assignAnnounced(QString& member, const QString& text, QAccessible::Event change)
{
    if (member == text)
        return false;
    member = text;
    announce(change);
    return true;
}

void SecretFieldAccessibility::setName(const QString& name)
{
    if (assignAnnounced(m_name, name, QAccessible::NameChanged))
        Q_EMIT nameChanged();
}

void SecretFieldAccessibility::setDescription(const QString& description)
{
    if (assignAnnounced(m_description, description, QAccessible::DescriptionChanged))
        Q_EMIT descriptionChanged();
}

QString SecretFieldAccessibility::maskedValue(const QString& text)
{
    return text.isEmpty() ? QString() : QString(maskLength, QChar(maskCharacter));
}

void SecretFieldAccessibility::announce(QAccessible::Event change)
{
    if (!m_field)
        return;
    QAccessibleEvent event(m_field.data(), change);
    QAccessible::updateAccessibility(&event);
}

} // namespace skeinwell
