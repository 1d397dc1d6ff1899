// The attached screenshots as a scope folder holds them: a read either gives
// images that save and read back the same, or fails with DecodingError or
// FileError, leaves the store read-only and changes no byte of the file.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

namespace {

std::string attachedFuzzFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const fs::path root = fuzzing::scratchFolder() / "root";
    fs::remove_all(root);
    const auto store = LocalStore::open(std::nullopt, std::nullopt, root, std::make_shared<ManualClock>());
    const fs::path file = store->directory() / LocalStore::attachedImagesName;
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));

    store->onStorageQueue([&] { store->setWritable(true); });
    std::vector<AnalysisImage> images;
    try {
        images = store->loadImages();
    } catch (const DecodingError&) {
        fuzzing::require(!store->isWritable(), "a failed read leaves the store read-only");
        fuzzing::require(attachedFuzzFileText(file) == text, "a failed read changes no byte");
        return 0;
    } catch (const FileError&) {
        fuzzing::require(!store->isWritable(), "a failed read leaves the store read-only");
        return 0;
    }
    store->saveImages(images);
    fuzzing::require(store->loadImages() == images, "read images save and read back the same");
    return 0;
}
