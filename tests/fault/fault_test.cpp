// Faults a site meets: the server killed in the middle of writes, clients that stall or lie
// about their frame, and many clients at once. Each test runs a bounded time.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "protocol/dataset.h"
#include "protocol/frame.h"
#include "server/host/credentials.h"
#include "server/host/ext_script.h"
#include "tests/support/server_process.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using Clock = std::chrono::steady_clock;

// Runs an ORVANE server under kills, load and stalled connections, then checks what is left
// behind. ServerProcess runs the Server binary as a child on a folder of its own, so it can be
// killed and started again on the same database, while the SiteServer tests reach the server
// object and read its connection pool. DepartmentSheet and ChargeLines build what the writer
// threads send; a write counts only once its answer reports success, and the database is then read
// through SqliteValue instead of the server. Threads share atomics and mutex-guarded containers,
// which are read only after the threads are joined.
TTransfeParam S(const std::string& s) {
    return TTransfeParam::String(s);
}



// A real Server program on a folder of its own (demo database, site scripts).
class DemoServer : public ServerProcess {
  public:
    DemoServer() : DemoServer(Folder()) {}
    ~DemoServer() { Stop(); }  // before the folder goes
    void Start() { ASSERT_TRUE(ServerProcess::Start()) << "the server did not come up: " << Output(); }
    const TempDir& dir() const { return *dir_; }
    std::filesystem::path db() const { return dir_->path() / "ORVANE.db"; }
    std::string Login() const { return ServerProcess::Login(kAdminPassword); }

  private:
    struct Made {
        std::unique_ptr<TempDir> dir;
        std::uint16_t port;
    };
    static Made Folder() {
        Made m{std::make_unique<TempDir>(), FreePort()};
        CopyDemoDatabase(m.dir->path() / "ORVANE.db");
        WriteSiteScripts(m.dir->path() / "Ext");
        std::ofstream(m.dir->path() / "Server.ini") << "[Host]\nPort=" << m.port << "\nIsLog=0\n";
        return m;
    }
    explicit DemoServer(Made m) : ServerProcess(ORVANE_BIN_DIR "/Server", m.dir->path(), m.port), dir_(std::move(m.dir)) {}
    std::unique_ptr<TempDir> dir_;
};

// Three new charge lines on one bill, tagged so that the lines of one call can be counted.
constexpr int kLinesPerCall = 3;
// Each row is marked as inserted and its ID is left unset. For bill 1 and tag FT0-4-7 the three
// codes are FT0-4-7/0, FT0-4-7/1 and FT0-4-7/2.
protocol::Bytes ChargeLines(int bill, const std::string& tag) {
    protocol::TDataSet ds;
    ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
    ds.AddColumn("ID", protocol::TFieldType::Integer);
    ds.AddColumn("MainID", protocol::TFieldType::Integer);
    for (const char* c : {"编码", "收费类别", "单据编号"})
        ds.AddColumn(c, protocol::TFieldType::String, 60);
    for (const char* c : {"价格", "数量", "总额", "西药费", "中成药费", "注射费", "观察费"}) {
        ds.AddColumn(c, protocol::TFieldType::BCD, 8);
    }
    for (int i = 0; i < kLinesPerCall; ++i) {
        ds.Append();
        ds.FieldByName(protocol::kUpdateStatusColumn).SetInteger(protocol::kStatusInserted);
        ds.FieldByName("MainID").SetInteger(bill);
        // The slash ends the tag, so a search for FT0-4-1/% does not also count the lines of
        // FT0-4-10. The checks after the restart depend on this form.
        ds.FieldByName("编码").SetString(tag + "/" + std::to_string(i));
        ds.FieldByName("收费类别").SetString("检查费");
        ds.FieldByName("价格").SetString("10");
        ds.FieldByName("数量").SetString("1");
        // The total agrees with price times quantity, 10 x 1; the separate fee columns below stay
        // at zero.
        ds.FieldByName("总额").SetString("10");
        for (const char* c : {"西药费", "中成药费", "注射费", "观察费"})
            ds.FieldByName(c).SetString("0");
        ds.Post();
    }
    return ds.SaveToBytes();
}

TEST(Fault, KillNineDuringWritesLosesNothingAcknowledgedAndLeavesNoHalfWrite) {
    DemoServer server;
    server.Start();
    const std::string log_before =
        SqliteValue(server.db(), "select ifnull(max(ID),0) from HandleLog");

    // Writers run until the server dies under them; three rounds of kill and restart.
    std::mutex m;
    std::map<std::string, std::string> added;  // acknowledged: department name -> ID
    std::set<std::string> lines;               // acknowledged charge-line calls (their tags)
    std::atomic<int> acknowledged{0};
    for (int round = 0; round < 3; ++round) {
        if (round > 0) server.Start();
        const std::string token = server.Login();
        ASSERT_FALSE(token.empty());
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 6; ++w) {
            writers.emplace_back([&, w, round] {
                for (int i = 0; !stop; ++i) {
                    const std::string id =
                        std::to_string(round) + "-" + std::to_string(w) + "-" + std::to_string(i);
                    try {
                        if (w < 4) {
                            const std::string name = "故障部门-" + id;
                            const Answer a = CallOnce(
                                server.port(), "AddSingleSheet",
                                {S("fault"), S("DictDepartment"), S("0"),
                                 protocol::StreamToVariant(SheetPacket({{"Name", name}, {"Memo", "fault"}})), S(token)});
                            if (protocol::IsSuccess(a.out)) {
                                std::lock_guard lock(m);
                                added[name] = a.out.at(1).Text;
                                ++acknowledged;
                            }
                        } else {
                            const std::string tag = "FT" + id;
                            const Answer a = CallOnce(
                                server.port(), "UpdateRs",
                                {S("ClinicCharge"),
                                 protocol::StreamToVariant(ChargeLines(w - 3, tag)), S(token)});
                            if (protocol::IsSuccess(a.out)) {
                                std::lock_guard lock(m);
                                lines.insert(tag);
                                ++acknowledged;
                            }
                        }
                    } catch (const std::exception&) {
                        // the server is gone: nothing more is acknowledged
                    }
                }
            });
        }
        // Kill while writes are in flight, after a fair number were acknowledged.
        const int target = acknowledged + 40;
        for (int i = 0; i < 500 && acknowledged < target; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        server.Kill9();
        stop = true;
        for (auto& t : writers) t.join();
    }
    ASSERT_GE(acknowledged.load(), 120);
    ASSERT_FALSE(added.empty());
    ASSERT_FALSE(lines.empty());

    server.Start();  // recovers the database as it opens it
    EXPECT_EQ(SqliteValue(server.db(), "PRAGMA integrity_check"), "ok");

    // Nothing acknowledged is lost.
    for (const auto& [name, id] : added) {
        EXPECT_EQ(
            SqliteValue(server.db(), "select ID from DictDepartment where Name='" + name + "'"), id)
            << name;
    }
    for (const auto& tag : lines) {
        EXPECT_EQ(
            SqliteValue(server.db(),
                        "select count(*) from ClinicChargeItem where Code like '" + tag + "/%'"),
            std::to_string(kLinesPerCall))
            << tag;
    }
    // All or nothing: every new record has its audit row and every new audit row its record;
    // a charge-line call wrote all its lines or none.
    EXPECT_EQ(
        SqliteValue(server.db(),
                    "select count(*) from DictDepartment D where D.Name like '故障部门-%' and not "
                    "exists (select 1 from HandleLog L where L.TableName='DictDepartment' and "
                    "L.Action='Add' and L.HandleID=cast(D.ID as text))"),
        "0");
    EXPECT_EQ(SqliteValue(server.db(), "select count(*) from HandleLog L where L.ID>" + log_before +
                                           " and L.TableName='DictDepartment' and not exists "
                                           "(select 1 from DictDepartment D where "
                                           "cast(D.ID as text)=L.HandleID)"),
              "0");
    EXPECT_EQ(SqliteValue(server.db(),
                          "select count(*) from (select substr(Code,1,instr(Code,'/')-1) as T, "
                          "count(*) as N from ClinicChargeItem where Code like 'FT%/%' group by T) "
                          "where N<>" +
                              std::to_string(kLinesPerCall)),
              "0");

    // The restarted server writes on, and the audit chain holds across the kill.
    const std::string token2 = server.Login();
    const Answer after =
        CallOnce(server.port(), "AddSingleSheet",
                 {S("fault"), S("DictDepartment"), S("0"),
                  protocol::StreamToVariant(SheetPacket({{"Name", "故障后部门"}, {"Memo", "fault"}})), S(token2)});
    EXPECT_TRUE(protocol::IsSuccess(after.out)) << protocol::FailureMessage(after.out);
    server.Stop();
    const Outcome verify = RunCommand(std::string(ORVANE_BIN_DIR) + "/Server --home " +
                                 server.dir().str() + " --verify-audit");
    EXPECT_EQ(verify.code, 0) << verify.out;
}

TEST(Fault, LoadGeneratorRunsTheWholeMixWithoutErrorsAndStaysOnLoopback) {
    DemoServer server;
    server.Start();
    const std::string load = std::string(ORVANE_BIN_DIR) + "/orvane-load --port " +
                             std::to_string(server.port()) + " --user 1 --password " +
                             kAdminPassword;
    const Outcome run = RunCommand(load + " --users 4 --seconds 3 --count 30");
    EXPECT_EQ(run.code, 0) << run.out;
    for (const char* command :
         {"search", "GetSingleSheet", "AddSingleSheet", "UpdateRs", "DirectUpdate", "GetDBDate"}) {
        EXPECT_NE(run.out.find(std::string("\n") + command + " "), std::string::npos)
            << command << "\n"
            << run.out;
    }
    EXPECT_NE(run.out.find("errors 0 "), std::string::npos) << run.out;
    EXPECT_EQ(SqliteValue(server.db(), "PRAGMA integrity_check"), "ok");

    // The clinic day: every patient is registered, prescribed for, charged and dispensed.
    const std::string dispensed = SqliteValue(server.db(), "select count(*) from ClinicRecipe where IsSend=1");
    const Outcome day = RunCommand(load + " --users 3 --count 2 --scenario clinic-day");
    EXPECT_EQ(day.code, 0) << day.out;
    for (const char* step : {"lookup", "register", "prescribe", "charge", "dispense"})
        EXPECT_NE(day.out.find(std::string("\n") + step + " "), std::string::npos) << step << "\n" << day.out;
    EXPECT_EQ(std::stoi(SqliteValue(server.db(), "select count(*) from ClinicRecipe where IsSend=1")),
              std::stoi(dispensed) + 6);

    // A wrong password is an error and says so in the exit code.
    const Outcome refused =
        RunCommand(std::string(ORVANE_BIN_DIR) + "/orvane-load --port " + std::to_string(server.port()) +
              " --users 1 --count 1 --password wrong");
    EXPECT_EQ(refused.code, 1) << refused.out;
    // Only this machine may be loaded.
    for (const char* host : {"192.0.2.1", "8.8.8.8"}) {
        const Outcome away = RunCommand(load + " --host " + host + " --count 1");
        EXPECT_EQ(away.code, 2) << host << ": " << away.out;
        EXPECT_NE(away.out.find("loopback"), std::string::npos) << away.out;
    }
}

// Reads until the peer closes; what arrived.
std::string Drain(protocol::Socket& conn) {
    // Filled as data arrives, so bytes received before a SocketError are still returned. A read of
    // zero bytes ends the loop normally.
    std::string got;
    char buf[4096];
    try {
        while (std::size_t n = conn.ReadSome(buf, sizeof buf)) got.append(buf, n);
    } catch (const protocol::SocketError&) {
    }
    return got;
}

TEST(Fault, SlowAndLyingClientsDoNotStopOthersFromBeingServed) {
    // One command at a time: a client still sending its request holds no turn.
    SiteServer site("[Host]\nIsLog=0\nMaxFrameBytes=1048576\nMaxRunning=1\n");
    ASSERT_FALSE(site.Login().empty());

    // One byte per second, and a frame that declares the largest allowed payload but never sends
    // it.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        protocol::Socket conn = protocol::Socket::Connect("127.0.0.1", site.port(), 5000);
        // The explicit length 8 keeps the zero bytes, at which a plain literal would end. Read
        // with the high byte first they give 0x100000 = 1048576, exactly MaxFrameBytes, so the
        // frame is allowed.
        const std::string frame =
            "StreamBeginLocal" + std::string("\0\0\0\0\0\x10\0\0", 8) + "abcdefgh";
        // The frame is 16 + 8 + 8 = 32 bytes, so it would take about 32 seconds. stop is checked
        // before each byte, which keeps the join below to about a second.
        for (std::size_t i = 0; i < frame.size() && !stop; ++i) {
            conn.WriteAll(&frame[i], 1);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    // Stays open until the test returns, so its unfinished request is pending during all the calls
    // below.
    protocol::Socket huge = protocol::Socket::Connect("127.0.0.1", site.port(), 5000);
    const std::string head = "StreamBeginLocal" + std::string("\0\0\0\0\0\x10\0\0", 8);
    huge.WriteAll(head.data(), head.size());
    huge.WriteAll("partial", 7);

    // A frame beyond the limit is refused at once.
    protocol::Socket liar = protocol::Socket::Connect("127.0.0.1", site.port(), 5000);
    // The size is 0x7f000000, about 2.1 billion bytes, far above the limit of 1048576.
    const std::string beyond = "StreamBeginLocal" + std::string("\0\0\0\0\x7f\0\0\0", 8);
    liar.WriteAll(beyond.data(), beyond.size());
    // Puts a bound of 30 seconds on a silent connection, so that Drain cannot hang the test.
    liar.SetIdleTimeout(30000);
    // The refusal sends no bytes back.
    EXPECT_EQ(Drain(liar), "");

    // Meanwhile everyone else is served.
    for (int i = 0; i < 20; ++i) {
        // With MaxRunning=1 these calls would stall if either unfinished request above held the
        // single turn.
        EXPECT_TRUE(protocol::IsSuccess(site.server().Call("GetDBDate").out));
        const Answer page = site.Call("GetPage", {S("Patient"), S("Where 姓名 like '张%'")});
        ASSERT_TRUE(protocol::IsSuccess(page.out)) << protocol::FailureMessage(page.out);
    }
    stop = true;
    trickle.join();
    // Free equals total only if each pooled connection was given back, including after the broken
    // requests.
    EXPECT_EQ(site.server().daemon().Context().pool->FreeCount(),
              site.server().daemon().Context().pool->Size());
}

#if defined(__SANITIZE_ADDRESS__)
// A constant instead of an #if around the memory check keeps that check compiled in both builds.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Resident memory of the whole test process, from the Linux status file. For "VmRSS:   51200 kB"
// the first 6 characters are dropped, and stol skips the blanks and stops before the unit, giving
// 51200. Returns 0 if there is no such line.
long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

TEST(Fault, TwoHundredClientsAtOnceMakeNoErrorsLeakNoConnectionAndKeepMemoryFlat) {
    // Every client comes from this machine.
    SiteServer site("[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n");
    const std::string token = site.Login();
    ASSERT_FALSE(token.empty());
    constexpr int kClients = 200;
    constexpr auto kRun = std::chrono::seconds(8);

    std::atomic<long> calls{0}, errors{0};
    std::mutex m;
    std::vector<std::string> messages;
    const auto start = Clock::now();
    // Clients and the sampling loop share this deadline, so memory is sampled only while the load
    // is on.
    const auto deadline = start + kRun;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; Clock::now() < deadline; ++i) {
                try {
                    Answer a;
                    // Client 0 starts with GetDBDate, client 1 with GetPage and client 2 with
                    // GetSingleSheet, and each moves to the next kind on its next turn, so all
                    // three kinds overlap from the start.
                    switch ((c + i) % 3) {
                        case 0:
                            a = CallOnce(site.port(), "GetDBDate");
                            break;
                        case 1:
                            a = CallOnce(site.port(), "GetPage",
                                         {S("Patient"), S("Where 姓名 like '王%'"), S(token)});
                            break;
                        default:
                            a = CallOnce(site.port(), "GetSingleSheet",
                                         {S("DictDepartment"), S("1"), S(token)});
                            break;
                    }
                    // Counts answers, successful or not; a call that throws adds only to errors.
                    ++calls;
                    if (!protocol::IsSuccess(a.out)) {
                        ++errors;
                        std::lock_guard lock(m);
                        // Keeps at most five messages, so a run full of errors does not pile up
                        // text in the memory being measured.
                        if (messages.size() < 5)
                            messages.push_back(protocol::FailureMessage(a.out));
                    }
                } catch (const std::exception& e) {
                    ++errors;
                    std::lock_guard lock(m);
                    if (messages.size() < 5) messages.push_back(e.what());
                }
            }
        });
    }
    // Resident memory sampled through the run; the first second (threads starting, caches
    // filling) is left out.
    std::vector<long> rss;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    while (Clock::now() < deadline) {
        rss.push_back(RssKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // messages and the pool are read below without a lock, which requires that all clients have
    // ended.
    for (auto& t : clients) t.join();

    EXPECT_EQ(errors.load(), 0) << (messages.empty() ? "" : messages.front());
    EXPECT_GT(calls.load(), kClients);
    auto& pool = *site.server().daemon().Context().pool;
    // All connections are back, and the next line shows that the pool did not change size under
    // 200 clients.
    EXPECT_EQ(pool.FreeCount(), 25);
    EXPECT_EQ(pool.Size(), 25);

    // Eight samples make a quarter at least 2 long, so mean never divides by zero.
    ASSERT_GE(rss.size(), 8u);
    const std::size_t q = rss.size() / 4;
    // Averages the half-open range from b to e, which must not be empty. With 68 samples q is 17,
    // and the two ranges are 0 to 17 and 51 to 68.
    auto mean = [&](std::size_t b, std::size_t e) {
        long sum = 0;
        for (std::size_t i = b; i < e; ++i) sum += rss[i];
        return sum / static_cast<long>(e - b);
    };
    const long first = mean(0, q), last = mean(rss.size() - q, rss.size());
    // Flat: the last quarter within a tenth (and 16 MB of allocator slack) of the first. Under
    // AddressSanitizer freed memory sits in its quarantine, so resident memory grows by design
    // there (its leak check covers that build instead).
    if (!kAddressSanitizer) {
        // Values are in kB, so 16L * 1024 is 16 MB. From 100000 the limit is 116384, because a
        // tenth is less than the slack; from 300000 it is 330000.
        EXPECT_LE(last, first + std::max(first / 10, 16L * 1024))
            << "first " << first << " kB, last " << last << " kB";
    }
}

}  // namespace
}  // namespace orvane::test
