#include "SkeinwellCore/Foundation/Errors.hpp"

#include <cerrno>

namespace skeinwell {

FileError FileError::fromErrno(const std::filesystem::path& path, const std::string& operation)
{
    return FileError(std::error_code(errno, std::generic_category()), path, operation);
}

} // namespace skeinwell
