#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

// The file or folder a refusal is about, named from the scope folder:
// "automatic-images.json", "automatic-screenshots" or a frame's file in it.
std::string screenshotStoreName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return path.parent_path().filename() == LocalStore::automaticFolderName
        ? std::string(LocalStore::automaticFolderName) + "/" + name
        : name;
}

[[noreturn]] void failScreenshotFiles(const fs::path& path)
{
    throw storedFileFailure(LocalStore::screenshotFailure, screenshotStoreName(path));
}

// 64 lowercase hexadecimal digits and ".jpg", nothing else.
bool isAutomaticImageName(std::string_view name)
{
    constexpr std::size_t digits = 64;
    if (name.size() != digits + 4 || name.substr(digits) != ".jpg")
        return false;
    return std::ranges::all_of(
        name.substr(0, digits), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The older manifest was a bare array; the current one is an object.
bool isOlderAutomaticManifest(std::string_view bytes)
{
    const std::size_t first = bytes.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && bytes[first] == '[';
}

// The bytes of a regular file of at most `maxBytes`; none when nothing is
// there. A link, another kind of entry or a larger file is damage.
std::optional<std::string> readScreenshotStoreFile(const LocalFiles& files, const fs::path& path, std::uint64_t maxBytes)
{
    return files.readFile(path, maxBytes).bytesOrRefuse([&path] { failScreenshotFiles(path); });
}

} // namespace

struct LocalStore::AutomaticFrame {
    AnalysisImage image; // without its bytes
    std::string file;

    nlohmann::json toJson() const { return {{"file", file}, {"image", image.toJson()}}; }
    static AutomaticFrame fromJson(const JsonReader& reader)
    {
        return {AnalysisImage::fromJson(reader.object("image")), reader.string("file")};
    }
};

struct LocalStore::AutomaticManifest {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::vector<AutomaticFrame> frames;

    std::string encoded() const
    {
        return JsonWriter().write(nlohmann::json{{"frames", toJsonArray(frames)}, {"version", version}});
    }
    static AutomaticManifest fromJson(const JsonReader& reader)
    {
        return {reader.integer("version"), reader.objects("frames", AutomaticFrame::fromJson)};
    }
};

fs::path LocalStore::automaticManifestFile() const { return m_directory / automaticManifestName; }

fs::path LocalStore::automaticFolder() const { return m_directory / automaticFolderName; }

void LocalStore::requireAutomaticDirectory() const
{
    const fs::path folder = automaticFolder();
    const FileStatus status = m_files.status(folder);
    if (status.kind == FileKind::none)
        throw FileError(std::make_error_code(std::errc::no_such_file_or_directory), folder, "inspect");
    if (status.kind != FileKind::directory)
        failScreenshotFiles(folder);
}

std::optional<std::string> LocalStore::requireAutomaticImageFile(const fs::path& file) const
{
    std::optional<std::string> bytes = readScreenshotStoreFile(m_files, file, AnalysisImage::maximumBytes);
    if (bytes && bytes->empty())
        failScreenshotFiles(file);
    return bytes;
}

std::string LocalStore::automaticFilename(const AnalysisImage& image) const
{
    if (!image.visualFingerprint)
        failScreenshotFiles(automaticManifestFile());
    std::string name = *image.visualFingerprint + ".jpg";
    if (!isAutomaticImageName(name))
        failScreenshotFiles(automaticManifestFile());
    return name;
}

std::vector<AnalysisImage> LocalStore::decodedAutomaticImages(std::vector<std::string>* missing) const
{
    const std::optional<std::string> manifest
        = readScreenshotStoreFile(m_files, automaticManifestFile(), maximumAutomaticManifestBytes);
    if (!manifest)
        return {};

    std::vector<AnalysisImage> images;
    const nlohmann::json parsed
        = decodingStoredFile(automaticManifestFile(), [&] { return JsonReader::parse(*manifest); });
    if (isOlderAutomaticManifest(*manifest)) {
        images = decodingStoredFile(automaticManifestFile(), [&] { return imagesFromJsonArray(parsed); });
    } else {
        const AutomaticManifest decoded = decodingStoredFile(
            automaticManifestFile(), [&] { return AutomaticManifest::fromJson(JsonReader(parsed)); });
        if (decoded.version != AutomaticManifest::currentVersion || decoded.frames.size() > maximumAutomaticFrames)
            failScreenshotFiles(automaticManifestFile());
        requireAutomaticDirectory();
        std::uint64_t total = 0;
        images.reserve(decoded.frames.size());
        for (const AutomaticFrame& frame : decoded.frames) {
            if (!frame.image.data.empty() || !isAutomaticImageName(frame.file)
                || automaticFilename(frame.image) != frame.file)
                failScreenshotFiles(automaticManifestFile());
            const std::optional<std::string> file = requireAutomaticImageFile(automaticFolder() / frame.file);
            // A frame whose file is gone holds nothing to keep or to protect:
            // it is left out, where refusing it would keep the whole history
            // read-only for good.
            if (!file) {
                if (!missing)
                    throw FileError(std::make_error_code(std::errc::no_such_file_or_directory),
                        automaticFolder() / frame.file, "read");
                missing->push_back(std::string(automaticFolderName) + "/" + frame.file);
                continue;
            }
            total += file->size();
            if (total > maximumAutomaticTotalBytes)
                failScreenshotFiles(automaticFolder());
            AnalysisImage image = frame.image;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(file->data());
            image.data.assign(bytes, bytes + file->size());
            images.push_back(std::move(image));
        }
    }
    validateStoredFrames(images, !isOlderAutomaticManifest(*manifest));
    return AutomaticScreenshotPolicy::pruneValidated(std::move(images), m_clock->now(), {});
}

// The frames' own check names no file: a refusal names the first frame's
// file that fails it alone, or the manifest when the frames are inline (the
// older form) or only the set fails (two frames of one id).
void LocalStore::validateStoredFrames(const std::vector<AnalysisImage>& images, bool inFiles) const
{
    try {
        AnalysisImage::validateAutomatic(images);
    } catch (const AnalysisError& error) {
        for (const AnalysisImage& image : images) {
            try {
                AnalysisImage::validateAutomatic(std::span(&image, 1));
            } catch (const AnalysisError&) {
                const fs::path file
                    = inFiles && image.visualFingerprint && isAutomaticImageName(*image.visualFingerprint + ".jpg")
                    ? automaticFolder() / (*image.visualFingerprint + ".jpg")
                    : automaticManifestFile();
                throw storedFileFailure(error.message(), screenshotStoreName(file));
            }
        }
        throw storedFileFailure(error.message(), automaticManifestName);
    }
}

fs::path LocalStore::setAsideFolder() const { return m_directory / setAsideFolderName; }

// The attached screenshots carry their bytes; the automatic ones are the
// manifest and the folder of its frames. Each name moves on its own: a stop
// part way leaves the rest for the next fresh start, which sets it aside in
// a folder of its own.
void LocalStore::setAsideScreenshots() const
{
    const std::array<fs::path, 3> files = {attachedImagesFile(), automaticManifestFile(), automaticFolder()};
    if (std::ranges::none_of(files, [this](const fs::path& file) { return m_files.status(file).kind != FileKind::none; }))
        return;
    const auto seconds = static_cast<std::int64_t>(std::floor(m_clock->now().unixSeconds()));
    fs::path folder = setAsideFolder() / Text::decimal(seconds);
    for (int attempt = 1; m_files.status(folder).kind != FileKind::none; ++attempt)
        folder = setAsideFolder() / (Text::decimal(seconds) + "-" + Text::decimal(attempt));
    m_files.makePrivateDirectory(folder);
    for (const fs::path& file : files) {
        if (m_files.status(file).kind != FileKind::none)
            m_files.move(file, folder / file.filename(), true);
    }
}

// A set of set-aside screenshots goes once the start that set it aside is
// older than automatic frames are kept. A name this store did not give is
// left alone; a failed removal is tried again at the next load.
void LocalStore::removeExpiredSetAsideScreenshots() const
{
    if (m_files.status(setAsideFolder()).kind != FileKind::directory)
        return;
    const double now = m_clock->now().unixSeconds();
    try {
        for (const DirectoryEntry& entry : m_files.list(setAsideFolder())) {
            const std::string_view name = entry.name;
            const std::string_view digits = name.substr(0, name.find('-'));
            std::int64_t seconds = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
            if (entry.kind != FileKind::directory || digits.empty() || error != std::errc()
                || end != digits.data() + digits.size()
                || !(static_cast<double>(seconds) + AutomaticScreenshotPolicy::retentionSeconds < now))
                continue;
            m_files.removeTree(setAsideFolder() / entry.name);
        }
    } catch (const FileError&) {
    }
}

void LocalStore::prepareAutomaticDirectory() const
{
    if (m_files.status(automaticFolder()).kind != FileKind::none)
        requireAutomaticDirectory();
    m_files.makePrivateDirectory(automaticFolder());
}

std::vector<AnalysisImage> LocalStore::loadAutomaticImages()
{
    return readOnStorageQueue([this] {
        std::vector<std::string> missing;
        return decodedAutomaticImages(&missing);
    });
}

std::optional<std::string> LocalStore::missingFramesNotice(const std::vector<std::string>& missing)
{
    if (missing.empty())
        return std::nullopt;
    std::string files;
    for (const std::string& file : missing)
        files += (files.empty() ? "" : ", ") + file;
    return "Captured screenshots listed in " + std::string(automaticManifestName)
        + " were not found and have been left out: " + files + ".";
}

void LocalStore::saveAutomaticImages(const std::vector<AnalysisImage>& images)
{
    onStorageQueue([&] { writeAutomaticImages(images); });
}

void LocalStore::writeAutomaticImages(const std::vector<AnalysisImage>& images)
{
    requireWritable();
    AnalysisImage::validateAutomatic(images);
    readOnStorageQueue([this] {
        std::vector<std::string> missing;
        return decodedAutomaticImages(&missing);
    });
    const std::vector<AnalysisImage> kept = AutomaticScreenshotPolicy::prune(images, m_clock->now(), {});
    prepareAutomaticDirectory();

    AutomaticManifest manifest;
    std::set<std::string, std::less<>> referenced;
    for (const AnalysisImage& image : kept) {
        const std::string name = automaticFilename(image);
        const fs::path file = automaticFolder() / name;
        std::optional<std::string> existing;
        try {
            existing = requireAutomaticImageFile(file);
            if (existing
                && !std::ranges::equal(*existing, image.data,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
                failScreenshotFiles(file);
        } catch (...) {
            setWritable(false);
            throw;
        }
        // A file's name is the digest of its bytes: an existing one is never
        // rewritten.
        if (!existing)
            m_files.replaceAtomically(file,
                std::string_view(reinterpret_cast<const char*>(image.data.data()), image.data.size()));
        m_files.setMode(file, 0600);
        AutomaticFrame frame{image, name};
        frame.image.data.clear();
        manifest.frames.push_back(std::move(frame));
        referenced.insert(name);
    }
    replaceUnlessHolding(m_files, automaticManifestFile(), manifest.encoded());
    m_files.setMode(automaticManifestFile(), 0600);

    for (const DirectoryEntry& entry : m_files.list(automaticFolder())) {
        if (isAutomaticImageName(entry.name) && !referenced.contains(entry.name))
            m_files.remove(automaticFolder() / entry.name);
    }
}

} // namespace skeinwell
