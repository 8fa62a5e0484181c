/*
 * Runs the client's remote calls, its file download and its login and column-setting calls against
 * a server started inside the test process. Each test starts a server of its own and points the
 * client at it through the globals ServerHost and ServerPort, with ServerTransport added for TLS.
 * SessionToken, also global, carries a login over to the calls after it. ErrorOf turns a failed
 * call into its text, so that the exact message can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/get_file.h"
#include "client/core/utils.h"
#include "tests/support/test_server.h"

// The client's calls against a real server in this process.

namespace orvane::client {
namespace {

const std::string kPrefix(kNetErrorPrefix);

// An empty result means that f returned normally, so a call that wrongly succeeds fails the
// comparisons with a text below. An exception of another type is not caught here.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const CallError& e) {
        return e.what();
    }
    return {};
}

TEST(CallServerTest, RealServerAnsweringNoValuesFailsClearly) {
    test::TestServer server;
    ServerHost = "127.0.0.1";
    ServerPort = server.port();
    const std::string error = ErrorOf([] { CallServer("NoSuchCommand", {}); });
    EXPECT_EQ(error, kPrefix + "服务器没有应答命令 NoSuchCommand");
}

TEST(GetFileTest, DownloadsAFileFromARealServer) {
    test::TestServer server;
    const std::filesystem::path dir = server.dir().path() / "ClientUpgrade";
    std::filesystem::create_directories(dir);
    std::string content(200000, '\0');
    std::mt19937 gen(7);
    for (char& c : content) c = static_cast<char>(gen() & 0xFF);
    std::ofstream(dir / "Client.exe", std::ios::binary) << content;

    ServerHost = "127.0.0.1";
    ServerPort = server.port();
    // Counts only the reports whose first number is above zero, so a report of no progress does
    // not help to reach the six required below.
    int updates = 0;
    const protocol::Bytes got =
        GetFile("ClientUpgrade\\Client.exe",
                [&](std::int64_t r, std::int64_t, const QString&) { updates += r > 0; });
    EXPECT_EQ(got, content);
    EXPECT_GE(updates, 6);
    // The file exists, but its random bytes carry no version, and the answer is then 0.0.0.0.
    EXPECT_EQ(GetFileInfo("ClientUpgrade\\Client.exe"), "0.0.0.0");
}

TEST(CallServerTest, OverTlsCallsAndDownloadsReachOnlyThePinnedServer) {
    test::TestServer server("[Host]\nTls=1\n");
    const std::filesystem::path dir = server.dir().path() / "ClientUpgrade";
    std::filesystem::create_directories(dir);
    const std::string content(100000, 'u');
    std::ofstream(dir / "Client", std::ios::binary) << content;
    ServerHost = "127.0.0.1";
    ServerPort = server.port();

    // The pin is the server's own fingerprint, so both calls below get through. The setting is
    // global and is cleared again further down, or later tests would go on using TLS.
    ServerTransport = {true, server.daemon().TlsFingerprint()};
    EXPECT_EQ(GetFile("ClientUpgrade/Client", {}), content);
    EXPECT_EQ(ErrorOf([] { CallServer("NoSuchCommand", {}); }), kPrefix + "服务器没有应答命令 NoSuchCommand");

    std::string wrong = server.daemon().TlsFingerprint();
    // Changes the last character only: an ending of 3A becomes 3F, and 3F becomes 3E. The pin
    // keeps its length and its form.
    wrong.back() = wrong.back() == 'F' ? 'E' : 'F';
    ServerTransport.pin = wrong;
    const std::string refused = ErrorOf([] { CallServer("NoSuchCommand", {}); });
    // rfind from position 0 can match only at the start, so 0 means that the message begins with
    // the fingerprint the server really showed, not with the wrong pin.
    EXPECT_EQ(refused.rfind(kPrefix + "服务器证书指纹 " + server.daemon().TlsFingerprint(), 0), 0u) << refused;
    EXPECT_NE(ErrorOf([] { GetFile("ClientUpgrade/Client", {}); }).find("TlsPin"), std::string::npos);

    // Without TLS the server answers nothing.
    ServerTransport = {};
    EXPECT_EQ(ErrorOf([] { CallServer("NoSuchCommand", {}); }).rfind(kPrefix, 0), 0u);
}

TEST(SiteCallsTest, StartUpLoginAndSessionCallsAgainstTheDemoSite) {
    test::SiteServer site;
    ServerHost = "127.0.0.1";
    ServerPort = site.port();
    SessionToken.clear();

    EXPECT_GT(GetDBDate(), 0.0);
    GetCommonSets();
    const protocol::TDicts dicts = GetDict();
    EXPECT_FALSE(dicts.empty());

    EXPECT_EQ(ErrorOf([] { Login("1", Md5Hex("wrong").toStdString()); }), kPrefix + "帐号错误");
    EXPECT_TRUE(SessionToken.empty());
    // Without a session the server refuses the call.
    EXPECT_EQ(ErrorOf([] { GetColumnsSets("挂号列表"); }).rfind(kPrefix, 0), 0u);

    const protocol::TLoginInfo info = Login("1", Md5Hex(test::kAdminPassword).toStdString());
    EXPECT_EQ(info.Rights, "All");
    EXPECT_FALSE(SessionToken.empty());

    // A Chinese grid name goes out and comes back unchanged.
    const protocol::TColumnsSets columns{{"姓名", "1", "1", "80", "", "病人姓名"},
                                         {"年龄", "2", "0", "40", "0", "年龄"}};
    SetColumnsSets("挂号列表", columns);
    EXPECT_EQ(GetColumnsSets("挂号列表"), columns);
    // A grid never saved gives an empty list, not an error.
    EXPECT_TRUE(GetColumnsSets("其他列表").empty());
}

}  // namespace
}  // namespace orvane::client
