// The listener of a real Server on loopback under clients that idle, trickle, crowd in from one
// address, run past their deadline or send frames that inflate beyond the limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "protocol/compress.h"
#include "protocol/frame.h"
#include "server/host/settings.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::Socket;
using protocol::TTransfeParam;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Socket Open(std::uint16_t port) { return Socket::Connect("127.0.0.1", port, 5000); }

// Reads until the server ends the connection and returns what arrived before the end; nothing
// when the connection is still open after `ms`.
std::optional<std::string> ReadToEnd(Socket& conn, int ms) {
    conn.SetIdleTimeout(ms);
    std::string got;
    char buf[4096];
    try {
        while (std::size_t n = conn.ReadSome(buf, sizeof buf)) got.append(buf, n);
    } catch (const protocol::SocketError& e) {
        if (std::string(e.what()) == "读取超时") return std::nullopt;  // a reset also ends it
    }
    return got;
}

// True while the server holds the connection: nothing to read and no end seen.
bool StillOpen(const Socket& conn) {
    char c;
    const ssize_t r = ::recv(conn.Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// One request on an open connection; the command name of the answer.
std::string Ask(Socket& conn, const std::string& command) {
    conn.SetIdleTimeout(10000);
    protocol::SendStream(conn, protocol::SetOutStream(command, {}));
    auto reply = protocol::ReceiveStream(conn);
    if (!reply) return "";
    std::string name;
    protocol::TTransfeParams out;
    protocol::GetInParams(*reply, name, out);
    return name;
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// A frame header declaring this payload length.
std::string Header(std::uint64_t length) { return protocol::FrameHeader(static_cast<std::size_t>(length)); }

TEST(Listener, SettingsOfTheLimitsAndTlsAreRead) {
    struct Case {
        std::string ini;
        int request_timeout, per_address;
        std::int64_t max_request;
        bool tls;
        std::string certificate;
    };
    const std::vector<Case> cases = {
        // A client upgrade of some 30 MB sent with "PutFile" fits the default.
        {"", 120, 32, std::int64_t{64} << 20, false, "Server.crt"},
        {"[Host]\nRequestTimeout=30\nMaxConnectionsPerAddress=0\nMaxRequestBytes=1000\nTls=1\nTlsCertificate=a.pem\n",
         30, 0, 1000, true, "a.pem"},
        {"[Host]\nMaxRequestBytes=0\nTls=yes\n", 120, 32, std::int64_t{64} << 20, false, "Server.crt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir.path() / "Server.ini") << c.ini;
        const server::Settings s = server::Settings::Load(dir.str());
        EXPECT_EQ(s.RequestTimeoutSeconds, c.request_timeout) << c.ini;
        EXPECT_EQ(s.MaxConnectionsPerAddress, c.per_address) << c.ini;
        EXPECT_EQ(s.MaxRequestBytes, c.max_request) << c.ini;
        EXPECT_EQ(s.Tls, c.tls) << c.ini;
        EXPECT_EQ(s.TlsCertificate, c.certificate) << c.ini;
        EXPECT_EQ(s.TlsKey, "Server.key") << c.ini;
    }
}

TEST(Listener, IdleAndTricklingConnectionsHoldNoThreadWhileOthersAreServed) {
    SiteServer site("[Host]\nIsLog=0\nMaxConnections=4000\nMaxConnectionsPerAddress=0\n");
    TestServer& server = site.server();
    const std::string token = site.Login();
    ASSERT_FALSE(token.empty());
    // Both ends of every connection live in this process; the server has raised the limit to
    // what the system allows, and the test takes what fits.
    rlimit rl{};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    const double fit = std::min(1.0, (static_cast<double>(rl.rlim_cur) - 200) / (2 * 800));
    ASSERT_GT(fit, 0.2) << "open-file limit " << rl.rlim_cur;
    const int idle_count = static_cast<int>(500 * fit), trickle_count = static_cast<int>(300 * fit);

    const int threads_before = ThreadCount();

    std::vector<Socket> idle, trickling;
    for (int i = 0; i < idle_count; ++i) idle.push_back(Open(server.port()));
    // Each trickler declares a 1 MB request and sends one byte of it per round.
    const std::string head = Header(1 << 20);
    for (int i = 0; i < trickle_count; ++i) {
        trickling.push_back(Open(server.port()));
        trickling.back().WriteAll(head.data(), head.size());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread trickler([&] {
        while (!stop) {
            for (Socket& s : trickling) s.WriteAll("x", 1);
            ++rounds;
            std::this_thread::sleep_for(300ms);
        }
    });
    while (rounds < 2) std::this_thread::sleep_for(50ms);
    // Without a thread each: the trickler is the one new thread.
    EXPECT_LE(ThreadCount(), threads_before + 1);

    // Everybody else is served, several at once.
    const auto start = Clock::now();
    std::vector<std::future<bool>> calls;
    for (int c = 0; c < 8; ++c) {
        calls.push_back(std::async(std::launch::async, [&site, &token] {
            for (int i = 0; i < 4; ++i) {
                if (!protocol::IsSuccess(site.server().Call("GetDBDate").out)) return false;
                const Answer page = site.Call("GetPage", {TTransfeParam::String("Patient"),
                                                          TTransfeParam::String("Where 姓名 like '张%'")}, token);
                if (!protocol::IsSuccess(page.out)) return false;
            }
            return true;
        }));
    }
    for (auto& f : calls) EXPECT_TRUE(f.get());
    EXPECT_LT(Clock::now() - start, 5s) << "answers while " << idle_count + trickle_count << " connections are held";

    // Held by the server, not waiting in its listen queue: the newest idle connection is
    // served at once.
    stop = true;
    trickler.join();
    int open = 0;
    for (const Socket& s : idle) open += StillOpen(s);
    for (const Socket& s : trickling) open += StillOpen(s);
    EXPECT_EQ(open, idle_count + trickle_count);
    EXPECT_EQ(Ask(idle.back(), "Newest"), "Newest");
}

TEST(Listener, ConnectionsBeyondThePerAddressCapAreRefused) {
    TestServer server("[Host]\nIsLog=1\nMaxConnectionsPerAddress=3\n");
    std::vector<Socket> held;
    for (int i = 0; i < 3; ++i) held.push_back(Open(server.port()));
    Socket fourth = Open(server.port());
    const auto refused = ReadToEnd(fourth, 5000);
    ASSERT_TRUE(refused.has_value()) << "the fourth connection was not ended";
    EXPECT_EQ(*refused, "");
    EXPECT_NE(server.ReadLog().find("Refused 127.0.0.1:"), std::string::npos);

    // The three held are served, and a connection that ends makes room for a new one.
    for (Socket& s : held) EXPECT_TRUE(StillOpen(s));
    EXPECT_EQ(Ask(held[0], "First"), "First");
    ASSERT_TRUE(ReadToEnd(held[0], 5000).has_value());
    EXPECT_EQ(server.Call("Next").command, "Next");
}

TEST(Listener, TheDeadlineCountsFromTheFirstByte) {
    TestServer server("[Host]\nIsLog=1\nRequestTimeout=1\nIdleTimeout=30\n");
    const std::string frame = Header(1000) + std::string(1000, 'x');

    // Silence before the request does not count against it.
    Socket late = Open(server.port());
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Ask(late, "Late"), "Late");

    // A request still arriving a second after its first byte is dropped, although it never
    // stalls long enough for the idle limit.
    Socket slow = Open(server.port());
    const auto start = Clock::now();
    bool cut = false;
    for (std::size_t i = 0; i < frame.size() && Clock::now() - start < 10s; ++i) {
        try {
            slow.WriteAll(&frame[i], 1);
        } catch (const protocol::SocketError&) {
            cut = true;
            break;
        }
        if (!StillOpen(slow)) {
            cut = true;
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(cut);
    const auto rest = ReadToEnd(slow, 5000);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, "");  // no answer
    EXPECT_NE(server.ReadLog().find("Exception:请求超时\r\n"), std::string::npos);
    EXPECT_EQ(server.Call("After").command, "After");
}

// A zlib stream of n zero bytes, made a piece at a time so this process never holds them.
std::string DeflatedZeros(std::size_t n) {
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buf[1 << 16];
    for (std::size_t left = n;;) {
        const std::size_t now = std::min(left, zeros.size());
        left -= now;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            rc = deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&zs);
    return out;
}

TEST(Listener, RequestsInflatingBeyondTheLimitAreRefusedWithoutBeingBuilt) {
    constexpr std::size_t kLimit = 1 << 20;
    TestServer server("[Host]\nIsLog=1\nMaxRequestBytes=" + std::to_string(kLimit) + "\n");

    struct Case {
        std::string name;
        std::string frame;
        bool answered;
        std::string line;  // in the log when refused
    };
    auto request = [](std::size_t text_bytes) {
        const std::string payload = protocol::EncodePayload(
            protocol::SetOutStream("Big", {TTransfeParam::String(std::string(text_bytes, 'a'))}));
        return Header(payload.size()) + payload;
    };
    const std::string bomb = DeflatedZeros(std::size_t{256} << 20);
    ASSERT_LT(bomb.size(), kLimit);  // small on the wire
    const std::vector<Case> cases = {
        {"under the limit", request(kLimit - 1000), true, ""},
        {"256 MB of zeros", Header(bomb.size()) + bomb, false, "Exception:数据解压后超出允许的大小"},
        // Cipher text does not compress: a payload longer than any envelope within the limit
        // deflates to is refused unread, declared or sent.
        {"over the limit", request(kLimit + 65536), false, "数据长度错误，数据将丢弃"},
        {"declared beyond the limit", Header(protocol::DeflateBound(kLimit) + 1), false, "数据长度错误，数据将丢弃"},
    };
    const long peak_before = PeakRssKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t log_before = server.ReadLog().size();
        Socket conn = Open(server.port());
        try {
            conn.WriteAll(c.frame.data(), c.frame.size());
        } catch (const protocol::SocketError&) {
            EXPECT_FALSE(c.answered);  // refused before the rest of the frame was sent
        }
        if (c.answered) {
            auto reply = protocol::ReceiveStream(conn);
            ASSERT_TRUE(reply.has_value());
            std::string name;
            protocol::TTransfeParams out;
            protocol::GetInParams(*reply, name, out);
            EXPECT_EQ(name, "Big");
        } else {
            const auto rest = ReadToEnd(conn, 10000);
            ASSERT_TRUE(rest.has_value());
            EXPECT_EQ(*rest, "");
            EXPECT_NE(server.ReadLog().find(c.line + "\r\n", log_before), std::string::npos);
        }
        EXPECT_EQ(server.Call("After").command, "After");
    }
    // Inflating stopped at the limit: the 256 MB never existed in this process.
    EXPECT_LT(PeakRssKb() - peak_before, 64 * 1024);
}

// A large answer leaves from the worker as it is enciphered, as far as the socket takes it; a
// reader that waits before reading, and one that reads at once, both get it whole.
TEST(Listener, ALargeAnswerReachesReadersThatWaitAndReadersThatDoNot) {
    TestServer server;
    const auto dir = server.dir().path() / "ClientUpgrade";
    std::filesystem::create_directories(dir);
    std::string content(12 << 20, '\0');
    std::uint32_t x = 1;
    for (char& c : content) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    std::ofstream(dir / "big.bin", std::ios::binary) << content;

    auto fetch = [&](std::chrono::milliseconds wait) {
        Socket conn = Open(server.port());
        const int small = 16384;  // the socket fills long before the answer is made
        ::setsockopt(conn.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        conn.SetIdleTimeout(20000);
        protocol::SendStream(conn, protocol::SetOutStream("GetFile", {TTransfeParam::String("ClientUpgrade/big.bin")}));
        std::this_thread::sleep_for(wait);
        const auto reply = protocol::ReceiveStream(conn);
        if (!reply) return std::string("no answer");
        std::string name;
        protocol::TTransfeParams out;
        protocol::GetInParams(*reply, name, out);
        return out.size() > 1 ? protocol::VariantToStream(out[1]) : std::string("no file");
    };
    auto waiting = std::async(std::launch::async, fetch, 500ms);
    const std::string at_once = fetch(0ms);
    EXPECT_TRUE(at_once == content) << at_once.size();
    const std::string waited = waiting.get();
    EXPECT_TRUE(waited == content) << waited.size();
}

TEST(Listener, StopEndsHeldConnectionsAndReturns) {
    TestServer server("[Host]\nMaxConnectionsPerAddress=100\n");
    std::vector<Socket> held;
    for (int i = 0; i < 50; ++i) held.push_back(Open(server.port()));
    Socket midway = Open(server.port());
    const std::string head = Header(100);
    midway.WriteAll(head.data(), head.size());
    ASSERT_EQ(server.Call("Before").command, "Before");

    auto stopped = std::async(std::launch::async, [&server] { server.daemon().Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    held.push_back(std::move(midway));
    for (Socket& s : held) EXPECT_TRUE(ReadToEnd(s, 5000).has_value());
}

}  // namespace
}  // namespace orvane::test
