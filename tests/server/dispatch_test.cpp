// The listener and dispatcher of a real Server on loopback.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "protocol/frame.h"
#include "protocol/log.h"
#include "server/host/settings.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::Socket;
using protocol::TTransfeParam;

// Only text ended by CRLF counts as a line. A tail without it is dropped, so a log read while the
// server is still writing gives no half lines: "a\r\nb" yields just "a".
std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) break;
        out.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Reads until the server closes; returns what arrived.
std::string Drain(Socket& s) {
    // Blocks until the connection ends, so call it only where the server is expected to close. A
    // socket error counts as the end too, since a close can arrive as a reset, and the bytes read
    // before it are kept.
    std::string all;
    char buf[4096];
    try {
        while (std::size_t n = s.ReadSome(buf, sizeof buf)) all.append(buf, n);
    } catch (const protocol::SocketError&) {
    }
    return all;
}

TEST(Dispatch, UnknownCommandAnsweredWithItsNameAndNoValuesThenClosed) {
    TestServer server;
    Socket conn = Socket::Connect("127.0.0.1", server.port(), 5000);
    protocol::SendStream(conn, protocol::SetOutStream("Foo", {TTransfeParam::String("x")}));
    auto reply = protocol::ReceiveStream(conn);
    // The reply is dereferenced below, so the test has to stop here if none came.
    ASSERT_TRUE(reply.has_value());
    std::string name;
    protocol::TTransfeParams out;
    protocol::GetInParams(*reply, name, out);
    EXPECT_EQ(name, "Foo");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Drain(conn), "");  // closed: a second request is never read
}

TEST(Dispatch, ConcurrentClientsAreAllAnswered) {
    TestServer server;
    std::vector<std::future<Answer>> calls;
    for (int i = 0; i < 16; ++i) {
        // launch::async gives each call its own thread; a deferred call would run only inside
        // get(), one after another. i is captured by value because the loop goes on changing it.
        calls.push_back(std::async(std::launch::async, [&server, i] { return server.Call("Cmd" + std::to_string(i)); }));
    }
    // Each client sent a different name, so a reply delivered to the wrong connection shows up as
    // a mismatch.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(calls[i].get().command, "Cmd" + std::to_string(i));
}

TEST(Dispatch, ConnectAndCloseLogsOnlyConnectAndDisconnect) {
    TestServer server("[Host]\nIsLog=1\n");
    // Starting the server already writes log lines, so this count is the baseline and only later
    // lines are judged.
    const std::size_t before = Lines(server.ReadLog()).size();
    { Socket conn = Socket::Connect("127.0.0.1", server.port(), 5000); }
    std::vector<std::string> lines;
    // The server notices the close in its own time, so the log is polled for up to 500 rounds of
    // 10 ms, about five seconds, and the loop ends early once both lines are there.
    for (int i = 0; i < 500 && lines.size() < before + 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = Lines(server.ReadLog());
    }
    // The exact count shows that nothing else was logged, and it guards the two indexed reads
    // below.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_TRUE(StartsWith(lines[before], "Connected With 127.0.0.1:")) << lines[before];
    EXPECT_NE(lines[before].find(" at:"), std::string::npos);
    EXPECT_NE(lines[before].find(" Local IP:127.0.0.1"), std::string::npos);
    EXPECT_TRUE(StartsWith(lines[before + 1], "Disconnected With 127.0.0.1:")) << lines[before + 1];
}

TEST(Dispatch, RejectedFramesGetNoResponse) {
    TestServer server("[Host]\nIsLog=1\n");
    // Each case spoils one field of the frame head: the 11-byte mark, the 5-byte version or the
    // 8-byte length. The explicit size 8 is needed because a string built from the bare literal
    // would stop at its first zero byte. The length is big-endian, so a leading 0x40 means 64
    // times 2^56, which is 2^62.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"STREAMBEGINLocal" + std::string(8, '\0'), "开始标志错误，数据将丢弃"},
        {"StreamBeginLOCAL" + std::string(8, '\0'), "版本错误，数据将丢弃"},
        // A declared length of 2^62 is refused before any payload is read or allocated.
        {"StreamBeginLocal" + std::string("\x40\0\0\0\0\0\0\0", 8), "数据长度错误，数据将丢弃"},
    };
    for (const auto& [bytes, line] : cases) {
        Socket conn = Socket::Connect("127.0.0.1", server.port(), 5000);
        conn.WriteAll(bytes.data(), bytes.size());
        EXPECT_EQ(Drain(conn), "") << line;
        // Drain has returned by now, so this also requires the server to log the reason before it
        // closes the connection.
        EXPECT_NE(server.ReadLog().find(line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(server.Call("Foo").command, "Foo");  // the server goes on serving
}

TEST(Dispatch, StalledClientIsCutAfterTheIdleTimeAndCapHoldsOthersInQueue) {
    // One connection at a time; a client that stops mid-frame holds it only for the idle time.
    TestServer server("[Host]\nIdleTimeout=1\nMaxConnections=1\n");
    Socket stalled = Socket::Connect("127.0.0.1", server.port(), 5000);
    // These 11 bytes are only the opening mark of a frame, so the server is left waiting for the
    // rest while this client holds the one slot.
    stalled.WriteAll("StreamBegin", 11);
    auto waiting = std::async(std::launch::async, [&server] { return server.Call("Queued"); });
    // The queued call can be answered only after the stalled client has lost its slot, so get()
    // waits out the idle time. The drain after it confirms that the stalled client was closed
    // without a reply.
    EXPECT_EQ(waiting.get().command, "Queued");
    EXPECT_EQ(Drain(stalled), "");
}

TEST(Host, StartWithoutServerIniWritesOnlyForcedLines) {
    TempDir dir;
    // The scripts must exist even here, because a missing one makes Start throw.
    WriteScripts(dir.path() / "Ext");
    server::Daemon daemon;
    daemon.Start(dir.str(), 0);
    const server::Settings& s = daemon.Context().settings;
    // Start was given port 0, yet the settings still hold the default: the argument does not
    // overwrite the configured value.
    EXPECT_EQ(s.Port, 1311);
    EXPECT_FALSE(s.IsLog);
    EXPECT_EQ(s.User, "sa");
    // Stop comes before the log is read, because the last three expected lines are written while
    // stopping.
    daemon.Stop();
    std::ifstream in(dir.path() / "Server.log", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const auto lines = Lines(ss.str());
    // Stopping closes the pool even when it was never opened.
    ASSERT_EQ(lines.size(), 5u) << ss.str();
    EXPECT_EQ(lines[0], "AppPath:" + dir.str());
    EXPECT_TRUE(StartsWith(lines[1], "Start at:"));
    EXPECT_EQ(lines[2], "DisConnDB");
    EXPECT_TRUE(StartsWith(lines[3], "DisConnDB at:"));
    EXPECT_TRUE(StartsWith(lines[4], "Stop at:"));
}

TEST(Host, SettingsFollowTheReadingRules) {
    // Together the rows fix the reading rules: a port that is not a number falls back to 1311,
    // "true" does not switch logging on while 10 does, and section and key names match in either
    // case.
    struct Case {
        std::string ini;
        int port;
        bool is_log;
    };
    const std::vector<Case> cases = {
        {"[Host]\nPort=2000\nIsLog=1\n", 2000, true},
        {"[Host]\nPort=abc\nIsLog=true\n", 1311, false},
        {"[Host]\nIsLog=10\n", 1311, true},
        {"[host]\nport=1400\n", 1400, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Load opens the file.
        std::ofstream(dir.path() / "Server.ini") << c.ini;
        const auto s = server::Settings::Load(dir.str());
        EXPECT_EQ(s.Port, c.port) << c.ini;
        EXPECT_EQ(s.IsLog, c.is_log) << c.ini;
    }
}

TEST(Host, ScriptsComeFromExtDirAndAMissingOneFailsTheStart) {
    TempDir dir;
    std::ofstream(dir.path() / "Server.ini") << "[Host]\nExtDir=Scripts\n";
    WriteScripts(dir.path() / "Scripts");
    {
        // The inner scope destroys the first daemon before its files are removed and a second one
        // starts in the same directory.
        server::Daemon daemon;
        EXPECT_NO_THROW(daemon.Start(dir.str(), 0));
        daemon.Stop();
    }
    std::filesystem::remove(dir.path() / "Scripts" / "GetRs.ext");
    // Removing the first run's log makes the line count at the end cover the failed start alone.
    std::filesystem::remove(dir.path() / "Server.log");
    server::Daemon daemon;
    EXPECT_THROW(daemon.Start(dir.str(), 0), std::runtime_error);
    EXPECT_EQ(daemon.Port(), 0);  // the listener stays off
    std::ifstream in(dir.path() / "Server.log", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(Lines(ss.str()).size(), 1u) << ss.str();
}

TEST(Host, PortInUseFailsTheStart) {
    TestServer first;
    TempDir dir;
    // A missing script also throws runtime_error, so without these files the test could pass
    // without the port ever being tried.
    WriteScripts(dir.path() / "Ext");
    server::Daemon second;
    // The first server stays alive to the end of the test and so keeps the port taken.
    EXPECT_THROW(second.Start(dir.str(), first.port()), std::runtime_error);
}

TEST(Host, StoredPasswordRoundTripsAndIsNeverLogged) {
    const std::string key(protocol::kDefaultWireKey);
    const std::string stored = server::EncipherDbPassword(key, "Secr3t!pw");
    EXPECT_EQ(server::DecipherDbPassword(key, stored), "Secr3t!pw");
    EXPECT_NE(server::DecipherDbPassword(key, ""), "");  // the fallback word yields no usable password

    TestServer server("[Host]\nIsLog=1\n[DBMS]\nPassword=" + stored + "\n");
    const std::string log = server.ReadLog();
    // Searches for the first part of the password only, so a shortened copy in the log would be
    // found as well.
    EXPECT_EQ(log.find("Secr3t"), std::string::npos);
    // The masked line proves that the setting did reach the log, so the check above does not pass
    // merely because nothing was written.
    EXPECT_NE(log.find("DBMSPassword:******\r\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test
