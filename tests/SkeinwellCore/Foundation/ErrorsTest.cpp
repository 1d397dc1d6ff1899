#include <gtest/gtest.h>

#include <string>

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

// A failed exchange says where it went wrong, what to do and that nothing
// kept here was lost; an address that named no server still reads well.
TEST(ErrorsTest, ANetworkErrorNamesTheServerAndWhatToDo)
{
    using Kind = NetworkError::Kind;
    const std::string safe = " Your local history is safe; try again later.";
    const struct {
        Kind kind;
        const char* host;
        std::string text;
    } cases[] = {
        {Kind::notConnected, "api.openai.com", "This computer is not connected to a network. Check the network connection." + safe},
        {Kind::cannotFindHost, "api.openai.com", "The server api.openai.com could not be found. Check the network connection." + safe},
        {Kind::cannotFindHost, "", "The server's name could not be found. Check the network connection." + safe},
        {Kind::dnsFailed, "api.openai.com", "The proxy's name could not be found. Check the proxy settings." + safe},
        {Kind::cannotConnect, "api.openai.com", "The server api.openai.com could not be reached. Check the network connection." + safe},
        {Kind::cannotConnect, "", "The server could not be reached. Check the network connection." + safe},
        {Kind::timedOut, "api.openai.com", "The server api.openai.com took too long to answer." + safe},
        {Kind::timedOut, "", "The server took too long to answer." + safe},
        {Kind::tls, "api.openai.com", "A secure connection to api.openai.com could not be made. Check the network connection." + safe},
        {Kind::other, "api.openai.com", "The exchange with api.openai.com failed." + safe},
        {Kind::other, "", "The exchange with the server failed." + safe},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(NetworkError::describe(row.kind, row.host), row.text);
    }
}

} // namespace
} // namespace skeinwell
