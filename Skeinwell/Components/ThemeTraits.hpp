#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "SkeinwellCore/BundleInfo.hpp"

namespace skeinwell {

// What the theme takes from the build and the desktop, read once: whether
// this build offers the maker's AI service, and whether the desktop asks for
// less motion.
class ThemeTraits final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool includedAIRelease READ includedAIRelease CONSTANT)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)

public:
    explicit ThemeTraits(QObject* parent = nullptr);

    // True when the build defines the AI service's URL, even as an empty text.
    static bool includedAIRelease(const BundleInfo& bundle);
    // GNOME's "enable-animations" turned off; true motion when the desktop
    // has no such setting.
    static bool desktopAsksForReducedMotion();

    bool includedAIRelease() const { return m_includedAIRelease; }
    bool reduceMotion() const { return m_reduceMotion; }

private:
    bool m_includedAIRelease;
    bool m_reduceMotion;
};

} // namespace skeinwell
