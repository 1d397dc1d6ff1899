#include "SkeinwellCore/Foundation/Errors.hpp"

#include <cerrno>

namespace skeinwell {

FileError FileError::fromErrno(const std::filesystem::path& path, const std::string& operation)
{
    return FileError(std::error_code(errno, std::generic_category()), path, operation);
}

std::string errorDescription(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace skeinwell
