#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "Skeinwell/App/QtImageImport.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;

namespace {

// A picture whose left half is red and right half blue.
QImage halvesPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

std::uint32_t pngChunkCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
        static_cast<char>(value)};
}

// A PNG of `width` × `height` black pixels, so compressible that a few
// kilobytes hold it: one bit a pixel when `bilevel`, else 8-bit RGB. With
// `complete` false the image data is cut to its first bytes, so nothing
// could fill the declared size.
std::string blackPng(std::uint32_t width, std::uint32_t height, bool bilevel, bool complete = true)
{
    const auto chunk = [](const std::string& type, const std::string& data) {
        return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data
            + bigEndian32(pngChunkCrc(type + data));
    };
    std::string header = bigEndian32(width) + bigEndian32(height);
    header += bilevel ? std::string("\x01\x00\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);
    std::string data("\x78\x9c\x63\x00\x00", 5);
    if (complete) {
        // Each row: the filter byte, then the row's samples.
        const std::uint64_t rowBytes = bilevel ? (width + 7) / 8 : std::uint64_t{width} * 3;
        const QByteArray rows(static_cast<qsizetype>(height * (1 + rowBytes)), '\0');
        data = qCompress(rows, 9).mid(4).toStdString(); // without Qt's length prefix
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", "");
}

// A black-and-white TIFF of `width` × `height` pixels, all white, run-length
// coded: Qt reads it one bit a pixel, so its allocation limit lets it through.
std::string bilevelTiff(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

// `jpeg` with an EXIF block right after its start marker that gives the
// orientation `orientation`.
std::vector<std::uint8_t> withExifOrientation(std::vector<std::uint8_t> jpeg, std::uint8_t orientation)
{
    const std::vector<std::uint8_t> tiff{'M', 'M', 0, 42, 0, 0, 0, 8, // big-endian header, first directory at 8
        0, 1, // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, // orientation, SHORT, one value
        0, 0, 0, 0}; // no next directory
    std::vector<std::uint8_t> segment{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    fixtures::writeTextFile(file, std::string(bytes.begin(), bytes.end()));
}

TEST(QtImageImport, ImportsPngTiffAndOrientedJpegWithinTheLongestSide)
{
    fixtures::TemporaryFolder folder("skeinwell-import");
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> write;
        int width;
        int height;
        bool redOnTop; // else red on the left
    };
    const std::vector<Case> cases{
        {"a small PNG, never enlarged",
            [](const std::filesystem::path& folder) {
                halvesPicture(120, 60).save(QString::fromStdString((folder / "small.png").string()));
                return folder / "small.png";
            },
            120, 60, false},
        {"a wide PNG, reduced to 2400 pixels",
            [](const std::filesystem::path& folder) {
                halvesPicture(4800, 200).save(QString::fromStdString((folder / "wide.png").string()));
                return folder / "wide.png";
            },
            2400, 100, false},
        {"a panorama longer than a raster's side, reduced to 2400 pixels",
            [](const std::filesystem::path& folder) {
                halvesPicture(34'000, 68).save(QString::fromStdString((folder / "panorama.png").string()));
                return folder / "panorama.png";
            },
            2400, 5, false},
        {"a TIFF",
            [](const std::filesystem::path& folder) {
                EXPECT_TRUE(halvesPicture(80, 40).save(QString::fromStdString((folder / "scan.tif").string()), "TIFF"));
                return folder / "scan.tif";
            },
            80, 40, false},
        {"a JPEG turned by its EXIF orientation 6",
            [](const std::filesystem::path& folder) {
                RasterImage halves = fixtures::filled(80, 40, {0, 0, 255, 255});
                halves.fill({0, 0, 40, 40}, {255, 0, 0, 255});
                writeBytes(folder / "photo.jpg", withExifOrientation(*encodeJpeg(halves, 95), 6));
                return folder / "photo.jpg";
            },
            40, 80, true},
    };
    const QtImageImport import;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::vector<std::uint8_t> jpeg = import.importedJpeg(item.write(folder.path()));
        ASSERT_FALSE(jpeg.empty());
        const std::optional<RasterImage> decoded = decodeJpeg(jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), item.width);
        EXPECT_EQ(decoded->height(), item.height);
        // Red where the left half was before any turn, blue opposite.
        const Rgba red = item.redOnTop ? decoded->pixel(item.width / 2, 2) : decoded->pixel(2, item.height / 2);
        const Rgba blue = item.redOnTop ? decoded->pixel(item.width / 2, item.height - 3)
                                        : decoded->pixel(item.width - 3, item.height / 2);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 60);
        EXPECT_GT(blue[2], 200);
        EXPECT_LT(blue[0], 60);
    }
}

TEST(QtImageImport, ImportsAPhotoOfManyMegapixelsBelowThePixelLimit)
{
    fixtures::TemporaryFolder folder("skeinwell-import");
    fixtures::writeTextFile(folder / "photo.png", blackPng(6000, 6000, false));
    const std::optional<RasterImage> imported = decodeJpeg(QtImageImport().importedJpeg(folder / "photo.png"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->width(), 2400);
    EXPECT_EQ(imported->height(), 2400);
}

TEST(QtImageImport, RefusesWhatIsNotASoundImageOrDeclaresTooManyPixels)
{
    fixtures::TemporaryFolder folder("skeinwell-import");
    std::vector<std::uint8_t> jpeg = *encodeJpeg(fixtures::filled(400, 300, {30, 120, 200, 255}), 90);
    jpeg.resize(jpeg.size() / 2);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halvesPicture(300, 200).save(&buffer, "PNG");
    png.truncate(png.size() / 2);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"a text file", "Invoice 88 paid in full\n"},
        {"a truncated JPEG", std::string(jpeg.begin(), jpeg.end())},
        {"a truncated PNG", png.toStdString()},
        {"a PNG header declaring 40000 x 40000 and little data", blackPng(40'000, 40'000, true, false)},
        {"a sound PNG one row over the pixel limit, a few kilobytes", blackPng(10'000, 10'001, true)},
        {"a sound TIFF one row over the pixel limit, a few kilobytes", bilevelTiff(10'000, 10'001)},
        {"an empty file", ""},
    };
    const QtImageImport import;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::filesystem::path file = folder.path() / "picked";
        fixtures::writeTextFile(file, item.bytes);
        try {
            import.importedJpeg(file);
            ADD_FAILURE() << "imported";
        } catch (const AnalysisError& error) {
            EXPECT_STREQ(error.what(), "This image could not be opened.");
        }
    }
    EXPECT_THROW(import.importedJpeg(folder.path() / "missing.png"), AnalysisError);
}

} // namespace
