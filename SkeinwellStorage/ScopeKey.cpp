#include "SkeinwellStorage/ScopeKey.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace {

using ScopeKeyBytes = std::array<std::uint8_t, 32>;

[[noreturn]] void failScopeKeyFile(const std::filesystem::path& keyFile, int code, const std::string& operation)
{
    throw FileError(std::error_code(code, std::generic_category()), keyFile, operation);
}

ScopeKeyBytes createScopeKey(const LocalFiles& files, const std::filesystem::path& keyFile)
{
    const std::vector<std::uint8_t> fresh = Random::bytes(ScopeKeyBytes().size());
    ScopeKeyBytes key {};
    std::copy(fresh.begin(), fresh.end(), key.begin());
    const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
    // Never an overwrite: a key that appeared meanwhile may already protect
    // saved pseudonyms.
    if (files.createExclusive(keyFile, bytes) == CreateOutcome::alreadyExists)
        failScopeKeyFile(keyFile, EEXIST, "create");
    return key;
}

} // namespace

std::array<std::uint8_t, 32> obtainScopeKey(const LocalFiles& files, const std::filesystem::path& keyFile)
{
    const FileRead read = files.readFile(keyFile, ScopeKeyBytes().size());
    switch (read.outcome) {
    case FileRead::Outcome::missing:
        return createScopeKey(files, keyFile);
    case FileRead::Outcome::symbolicLink:
        failScopeKeyFile(keyFile, ELOOP, "read");
    case FileRead::Outcome::notRegular:
        failScopeKeyFile(keyFile, EINVAL, "read");
    case FileRead::Outcome::tooLarge:
        throw storedFileFailure(unreadableScopeKeyMessage, keyFile.filename().string());
    case FileRead::Outcome::read:
        break;
    }
    ScopeKeyBytes key {};
    if (read.bytes.size() != key.size())
        throw storedFileFailure(unreadableScopeKeyMessage, keyFile.filename().string());
    std::copy(read.bytes.begin(), read.bytes.end(), key.begin());
    return key;
}

} // namespace skeinwell
