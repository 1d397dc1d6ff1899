#include "SkeinwellStorage/StoredFile.hpp"

#include <cerrno>
#include <system_error>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

namespace {

[[noreturn]] void failStoredFileRead(const std::filesystem::path& path, int code)
{
    throw FileError(std::error_code(code, std::generic_category()), path, "read");
}

} // namespace

std::optional<std::string> readStoredFile(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes)
{
    FileRead read = files.readFile(path, maxBytes);
    switch (read.outcome) {
    case FileRead::Outcome::missing:
        return std::nullopt;
    case FileRead::Outcome::symbolicLink:
        failStoredFileRead(path, ELOOP);
    case FileRead::Outcome::notRegular:
        failStoredFileRead(path, EINVAL);
    case FileRead::Outcome::tooLarge:
        failStoredFileRead(path, EFBIG);
    case FileRead::Outcome::read:
        break;
    }
    return std::move(read.bytes);
}

} // namespace skeinwell
