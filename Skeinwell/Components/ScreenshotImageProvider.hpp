#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QRunnable>
#include <QSize>
#include <QThreadPool>

#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

class QQmlEngine;

namespace skeinwell {

class AppModel;

// The bytes of the screenshots the views may show, by screenshot id, for
// the decoding threads. The GUI thread replaces the set from the model's
// lists; any thread reads it.
class ScreenshotLibrary {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Holds exactly the screenshots of `attached` and `automatic`. Bytes
    // already held under an id are kept, not copied again.
    void replace(std::span<const AnalysisImage> attached, std::span<const AnalysisImage> automatic);
    // None for an id not held.
    Bytes bytes(const std::string& id) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Bytes> m_bytes;
};

// One picture decoded on a pool thread, handed over once.
class ScreenshotDecoding final : public QObject, public QRunnable {
    Q_OBJECT

public:
    ScreenshotDecoding(ScreenshotLibrary::Bytes bytes, QSize requestedSize);
    void run() override;

Q_SIGNALS:
    void decoded(QImage image);

private:
    ScreenshotLibrary::Bytes m_bytes;
    QSize m_requestedSize;
};

// The answer to one request of the provider below.
class ScreenshotResponse final : public QQuickImageResponse {
    Q_OBJECT

public:
    ScreenshotResponse(ScreenshotLibrary::Bytes bytes, QSize requestedSize, QThreadPool& decoders);
    QQuickTextureFactory* textureFactory() const override;

private:
    void finish(const QImage& image);

    QImage m_image;
};

// "image://screenshot/<id>": the JPEG of a screenshot, decoded at the size
// asked for (kept in proportion) on the provider's own threads, never on
// the GUI thread. Bytes that do not decode, or an id no longer held, give
// an empty picture.
class ScreenshotImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char* scheme = "screenshot";

    explicit ScreenshotImageProvider(std::shared_ptr<const ScreenshotLibrary> library);
    ~ScreenshotImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The picture of `data`, scaled down to fit inside `requestedSize` when
    // that is valid; a null image when the data is no picture.
    static QImage decode(std::span<const std::uint8_t> data, QSize requestedSize);

    // Gives `engine` the provider over `model`'s attached and automatic
    // screenshots, following the model's image changes while both live.
    static void install(QQmlEngine& engine, AppModel& model);

private:
    std::shared_ptr<const ScreenshotLibrary> m_library;
    QThreadPool m_decoders;
};

} // namespace skeinwell
