#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellRuntime/Session/InstanceActivation.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;

// The GUI thread of these tests: clients run on workers while the test
// thread serves the socket.
class InstanceActivationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "activation-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    template <typename T>
    T serveUntil(std::future<T> result)
    {
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    }

    bool activate(const fs::path& storageRoot)
    {
        return serveUntil(std::async(std::launch::async, [storageRoot] { return requestInstanceActivation(storageRoot); }));
    }

    // Writes `bytes` as a client would and returns what the server answered
    // before it closed the connection.
    QByteArray exchange(const fs::path& socketPath, const QByteArray& bytes)
    {
        return serveUntil(std::async(std::launch::async, [socketPath, bytes] {
            QLocalSocket socket;
            socket.connectToServer(QFile::decodeName(socketPath.c_str()));
            if (!socket.waitForConnected(2000))
                return QByteArray("(no connection)");
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            QByteArray answer;
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(3000))
                answer += socket.readAll();
            return answer + socket.readAll();
        }));
    }

    fixtures::TemporaryFolder folder {"activation"};
    fs::path root = folder.path();
};

TEST_F(InstanceActivationTest, TheSocketLivesInTheRootUnlessItsPathIsTooLong)
{
    EXPECT_EQ(instanceSocketPath("/home/ada/.local/share/Skeinwell", "/run/user/1000"),
        fs::path("/home/ada/.local/share/Skeinwell/.tavrin-instance.socket"));
    const std::string longRoot = "/home/" + std::string(90, 'a') + "/Skeinwell";
    EXPECT_EQ(instanceSocketPath(longRoot, "/run/user/1000"),
        fs::path("/run/user/1000/tavrin-" + sha256Hex(longRoot) + ".socket"));
    const std::string tooLong = "/" + std::string(60, 'r');
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative/run", tooLong.c_str()}) {
        SCOPED_TRACE(runtime ? runtime : "(unset)");
        EXPECT_EQ(instanceSocketPath(longRoot, runtime), std::nullopt);
    }
    // The largest path that still fits a socket address, with its NUL.
    const std::string fitting(sizeof(sockaddr_un::sun_path) - 1 - std::string("/.tavrin-instance.socket").size(), 'f');
    EXPECT_EQ(instanceSocketPath("/" + fitting.substr(1), nullptr), fs::path("/" + fitting.substr(1)) / ".tavrin-instance.socket");
}

TEST_F(InstanceActivationTest, EachActivateLineRaisesTheSignalOnceAndIsAnswered)
{
    InstanceActivationServer server;
    int requests = 0;
    QObject::connect(&server, &InstanceActivationServer::activationRequested, [&] { ++requests; });
    ASSERT_TRUE(server.listen(root));
    EXPECT_TRUE(activate(root));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(activate(root));
    EXPECT_EQ(requests, 2);
}

TEST_F(InstanceActivationTest, AnyOtherLineIsClosedUnanswered)
{
    InstanceActivationServer server;
    int requests = 0;
    QObject::connect(&server, &InstanceActivationServer::activationRequested, [&] { ++requests; });
    ASSERT_TRUE(server.listen(root));
    const fs::path socket = root / ".tavrin-instance.socket";
    for (const QByteArray& line : {QByteArray("activate please\n"), QByteArray("ACTIVATE\n"),
             QByteArray("activate\nactivate\n"), QByteArray(200, 'a'), QByteArray(63, 'b') + "\n"}) {
        SCOPED_TRACE(line.left(40).toStdString());
        EXPECT_EQ(exchange(socket, line), QByteArray());
    }
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(activate(root));
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceActivationTest, AStaleSocketIsReplacedAndTheNewOneIsPrivate)
{
    const fs::path socket = root / ".tavrin-instance.socket";
    {
        InstanceActivationServer earlier;
        ASSERT_TRUE(earlier.listen(root));
    }
    QFile stale(QFile::decodeName(socket.c_str()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    InstanceActivationServer server;
    int requests = 0;
    QObject::connect(&server, &InstanceActivationServer::activationRequested, [&] { ++requests; });
    ASSERT_TRUE(server.listen(root));
    EXPECT_EQ(fs::status(socket).type(), fs::file_type::socket);
    EXPECT_EQ(fs::status(socket).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_TRUE(activate(root));
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceActivationTest, NoRunningCopyIsNoActivation)
{
    EXPECT_FALSE(activate(root));
}

} // namespace
} // namespace skeinwell
