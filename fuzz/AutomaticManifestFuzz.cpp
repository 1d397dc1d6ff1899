// The screenshot manifest as a scope folder holds it, beside one sound image
// file: a load either returns sound frames with their bytes, or fails with
// DecodingError, AnalysisError or FileError, leaves the store read-only and
// changes no file.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const fs::path root = fuzzing::scratchFolder() / "root";
    fs::remove_all(root);
    const auto store = LocalStore::open(std::nullopt, std::nullopt, root, std::make_shared<ManualClock>());
    const fs::path manifest = store->directory() / LocalStore::automaticManifestName;
    const fs::path folder = store->directory() / LocalStore::automaticFolderName;
    fs::create_directories(folder);
    // The seeds name this file: a JPEG signature and "seed".
    const std::string image = "\xFF\xD8\xFFseed";
    std::ofstream(folder / (sha256Hex(image) + ".jpg"), std::ios::binary) << image;
    std::ofstream(manifest, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));

    store->onStorageQueue([&] {
        store->setWritable(true);
        try {
            for (const AnalysisImage& frame : store->loadAutomaticImages())
                fuzzing::require(frame.visualFingerprint == AnalysisImage::visualFingerprintOf(frame.data),
                    "a loaded frame's bytes match its fingerprint");
            return;
        } catch (const DecodingError&) {
        } catch (const AnalysisError&) {
        } catch (const FileError&) {
        }
        fuzzing::require(!store->writable(), "a failed load leaves the store read-only");
    });
    fuzzing::require(fuzzing::fileText(manifest) == text, "a load changes no byte of the manifest");
    fuzzing::require(fuzzing::fileText(folder / (sha256Hex(image) + ".jpg")) == image, "nor of an image");
    return 0;
}
