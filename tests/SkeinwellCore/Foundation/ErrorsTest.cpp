#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {
namespace {

TEST(ErrorsTest, AnalysisErrorShowsItsMessageUnchanged)
{
    const AnalysisError error("Your work is saved.");
    EXPECT_STREQ(error.what(), "Your work is saved.");
    EXPECT_EQ(error.message(), "Your work is saved.");
}

TEST(ErrorsTest, FileErrorKeepsPathAndCode)
{
    errno = ENOENT;
    const FileError error = FileError::fromErrno("/tmp/missing", "open");
    EXPECT_EQ(error.path(), "/tmp/missing");
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace skeinwell
