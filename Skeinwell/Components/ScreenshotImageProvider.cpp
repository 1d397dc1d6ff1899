#include "Skeinwell/Components/ScreenshotImageProvider.hpp"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QQmlEngine>
#include <QUrl>

#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

ScreenshotDecoding::ScreenshotDecoding(ScreenshotLibrary::Bytes bytes, QSize requestedSize)
    : m_bytes(std::move(bytes)), m_requestedSize(requestedSize)
{
}

void ScreenshotDecoding::run()
{
    QImage image;
    if (m_bytes)
        image = ScreenshotImageProvider::decode(*m_bytes, m_requestedSize);
    Q_EMIT decoded(image);
}

ScreenshotResponse::ScreenshotResponse(ScreenshotLibrary::Bytes bytes, QSize requestedSize, QThreadPool& decoders)
{
    auto* decoding = new ScreenshotDecoding(std::move(bytes), requestedSize);
    // Queued into this response's thread; a response the view has already
    // dropped is disconnected and never reached.
    connect(decoding, &ScreenshotDecoding::decoded, this, &ScreenshotResponse::finish);
    decoders.start(decoding);
}

QQuickTextureFactory* ScreenshotResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

void ScreenshotResponse::finish(const QImage& image)
{
    m_image = image;
    Q_EMIT finished();
}

void ScreenshotLibrary::replace(std::span<const AnalysisImage> attached, std::span<const AnalysisImage> automatic)
{
    std::unordered_map<std::string, Bytes> next;
    std::unique_lock lock(m_mutex);
    for (const auto& images : {attached, automatic}) {
        for (const AnalysisImage& image : images) {
            const auto held = m_bytes.find(image.id);
            if (held != m_bytes.end() && *held->second == image.data)
                next.emplace(image.id, held->second);
            else
                next.emplace(image.id, std::make_shared<const std::vector<std::uint8_t>>(image.data));
        }
    }
    m_bytes = std::move(next);
}

ScreenshotLibrary::Bytes ScreenshotLibrary::bytes(const std::string& id) const
{
    std::scoped_lock lock(m_mutex);
    const auto found = m_bytes.find(id);
    return found == m_bytes.end() ? nullptr : found->second;
}

ScreenshotImageProvider::ScreenshotImageProvider(std::shared_ptr<const ScreenshotLibrary> library)
    : m_library(std::move(library))
{
    m_decoders.setMaxThreadCount(2);
}

ScreenshotImageProvider::~ScreenshotImageProvider() { m_decoders.waitForDone(); }

QQuickImageResponse* ScreenshotImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return new ScreenshotResponse(
        m_library->bytes(QUrl::fromPercentEncoding(id.toUtf8()).toStdString()), requestedSize, m_decoders);
}

QImage ScreenshotImageProvider::decode(std::span<const std::uint8_t> data, QSize requestedSize)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (requestedSize.isValid() && full.isValid()
        && (full.width() > requestedSize.width() || full.height() > requestedSize.height()))
        reader.setScaledSize(full.scaled(requestedSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

void ScreenshotImageProvider::install(QQmlEngine& engine, AppModel& model)
{
    auto library = std::make_shared<ScreenshotLibrary>();
    library->replace(model.screenshots(), model.automaticImages());
    QObject::connect(&model, &AppModel::imagesChanged, &engine,
        [library, &model] { library->replace(model.screenshots(), model.automaticImages()); });
    engine.addImageProvider(QString::fromLatin1(scheme), new ScreenshotImageProvider(library));
}

} // namespace skeinwell
