// Two real Server processes on one PostgreSQL database, as two servers behind a load balancer:
// a login on one is a login on the other, serials issued at once by both never repeat, and the
// audit chain they write together stays unbroken.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "protocol/records.h"
#include "server/host/daemon.h"
#include "tests/support/server_process.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using protocol::TTransfeParam;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }

// A server folder of its own on the test's database.
struct Folder {
    TempDir dir;
    std::uint16_t port = FreePort();
    // The port is picked by the member initialiser before this body runs, so Server.ini and the
    // ServerProcess built from the same Folder agree on it.
    Folder(const PgTestDatabase& db, int connections) {
        WriteSiteScripts(dir.path() / "Ext");
        std::string ini = db.ServerIni();
        // "Connections=4" is 13 characters long; with connections 8 it becomes "Connections=8". If
        // ServerIni no longer held that text, find would give npos and replace would throw, so a
        // changed template cannot go unnoticed.
        ini.replace(ini.find("Connections=4"), 13, "Connections=" + std::to_string(connections));
        std::ofstream(dir.path() / "Server.ini") << "[Host]\nPort=" << port << "\nIsLog=0\n" << ini;
    }
};

TEST(TwoServers, ShareLoginsIssueDistinctSerialsAndKeepOneAuditChain) {
    if (!PgTestDatabase::Enabled()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
    PgTestDatabase db;
    Folder a_dir(db, 8), b_dir(db, 8);
    ServerProcess a(ORVANE_BIN_DIR "/Server", a_dir.dir.path(), a_dir.port);
    // Server a has to be up before the two copies below, because copy_file throws when its source
    // is missing, and b must not start until both files are in its folder.
    ASSERT_TRUE(a.Start()) << a.Output();
    // One audit key for the site: the second server gets the key the first one made.
    fs::copy_file(a_dir.dir.path() / "AuditKey", b_dir.dir.path() / "AuditKey");
    fs::copy_file(a_dir.dir.path() / server::kAuditHeadFile, b_dir.dir.path() / server::kAuditHeadFile);
    ServerProcess b(ORVANE_BIN_DIR "/Server", b_dir.dir.path(), b_dir.port);
    ASSERT_TRUE(b.Start()) << b.Output();

    // A login on one server is valid on the other.
    const std::string token = a.Login(kAdminPassword);
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(protocol::IsSuccess(CallOnce(b.port(), "GetColumnsSets", {S("g"), S(token)}).out));

    // 200 departments added at once, half through each server.
    constexpr int kThreads = 8, kEach = 25;
    std::mutex m;
    std::vector<std::string> serials, failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference, which holds since all threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            // Odd threads talk to b and even ones to a, so each server takes 4 x 25 = 100 adds.
            // Both accept the one token that a issued.
            const std::uint16_t port = t % 2 ? b.port() : a.port();
            for (int i = 0; i < kEach; ++i) {
                const std::string name = "并发部门" + std::to_string(t) + "-" + std::to_string(i);
                const Answer r = CallOnce(port, "AddSingleSheet",
                                          {S("admin"), S("DictDepartment"), S("0"),
                                           protocol::StreamToVariant(SheetPacket({{"Name", name}, {"Memo", "two servers"}})), S(token)});
                // The lock is taken only after the call has returned. Held any earlier, it would
                // make the adds run one after another and the servers would no longer compete for
                // serials.
                std::lock_guard lock(m);
                if (protocol::IsSuccess(r.out) && r.out.size() >= 3) serials.push_back(r.out[2].Text);
                else failures.push_back(protocol::FailureMessage(r.out));
            }
        });
    }
    for (auto& th : threads) th.join();
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(serials.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size()) << "a serial was issued twice";
    auto conn = db::Connect(PgTestDatabase::Config(db.name()));
    auto count = [&](const std::string& sql) {
        auto cur = conn->Open(sql);
        // -1 stands for "no row" and can never equal an expected count.
        return cur->Next() ? cur->Int(0) : -1;
    };
    EXPECT_EQ(count("select count(*) from DictDepartment where Name like '并发部门%'"), kThreads * kEach);
    EXPECT_EQ(count("select count(distinct HandleSN) from DictDepartment where Name like '并发部门%'"), kThreads * kEach);
    EXPECT_EQ(count("select count(*) from HandleLog where TableName='DictDepartment' and Action='Add'"), kThreads * kEach);

    // The chain holds, checked from either server's folder against its own head.
    a.Stop();
    b.Stop();
    for (const Folder* f : {&a_dir, &b_dir}) {
        const Outcome verify = RunCommand(std::string(ORVANE_BIN_DIR) + "/Server --home " + f->dir.str() + " --verify-audit");
        EXPECT_EQ(verify.code, 0) << verify.out;
        // The expected total is the 200 adds alone, so neither the new database nor the login may
        // have put a row into the chain. b's folder began with a copy of a's head and must still
        // agree with the final chain.
        EXPECT_NE(verify.out.find("Audit chain intact: " + std::to_string(kThreads * kEach) + " rows"), std::string::npos)
            << verify.out;
    }
}

// --init-site on an empty PostgreSQL database makes the whole site: schema, function list, fixed
// lists, counters, layouts and the administrator; run again it only sets the password.
TEST(PostgresSite, InitSiteMakesTheSchemaAndTheAdministratorInAnEmptyDatabase) {
    if (!PgTestDatabase::Enabled()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
    // The process ID in the name keeps test runs on the same cluster out of each other's database.
    const std::string name = "initsite" + std::to_string(::getpid());
    // This session sits in the "postgres" database because PostgreSQL cannot drop the database a
    // session is connected to.
    auto admin = db::Connect(PgTestDatabase::Config("postgres"));
    admin->ExecuteScript("DROP DATABASE IF EXISTS " + name);
    admin->ExecuteScript("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    // Drops the database on every way out, a failed ASSERT included. It is declared after admin
    // and before site and server, so those two are gone when it runs and its connection is still
    // open. FORCE ends sessions left over, and the catch keeps an exception from leaving the
    // destructor, which would end the program.
    struct Drop {
        db::Connection& c;
        std::string name;
        ~Drop() {
            try {
                c.ExecuteScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            } catch (...) {
            }
        }
    } drop{*admin, name};

    TempDir dir;
    WriteSiteScripts(dir.path() / "Ext");
    const std::uint16_t port = FreePort();
    const db::Config c = PgTestDatabase::Config(name);
    std::ofstream(dir.path() / "Server.ini") << "[Host]\nPort=" << port << "\n[DBMS]\nDriver=postgresql\nSource="
                                             << c.source << "\nDatabase=" << name << "\nUser=orvane\n";
    const std::string init = std::string(ORVANE_BIN_DIR) + "/Server --home " + dir.str() + " --init-site";
    Outcome r = RunCommand("ORVANE_ADMIN_PASSWORD='First-pass 1' " + init);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Made the schema in the database " + name), std::string::npos) << r.out;
    auto site = db::Connect(c);
    auto value = [&](const std::string& sql) {
        auto cur = site->Open(sql);
        return cur->Next() ? cur->Text(0) : std::string("<none>");
    };
    EXPECT_EQ(value("select count(*) from BaseUser"), "1");
    EXPECT_EQ(value("select Name from BaseUser where ID=1"), "admin");
    EXPECT_EQ(value("select SnPre from ControlSn where sntable='Patient'"), "BA");
    EXPECT_NE(value("select count(*) from BaseFunction"), "0");
    EXPECT_NE(value("select count(*) from ControlReport"), "0");
    // Zhang San gives the initials ZS, which shows that the function exists in the new database
    // and handles Chinese text.
    EXPECT_EQ(value("select dbo.FGetCode('张三', 'Py')"), "ZS");

    ServerProcess server(ORVANE_BIN_DIR "/Server", dir.path(), port);
    ASSERT_TRUE(server.Start()) << server.Output();
    EXPECT_FALSE(server.Login("First-pass 1").empty());
    // The server is still running during this second pass, so the logins below also show that it
    // takes the new password without a restart.
    r = RunCommand("ORVANE_ADMIN_PASSWORD='Second-pass 2' " + init);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Set the password of the administrator (user key 1)"), std::string::npos) << r.out;
    EXPECT_TRUE(server.Login("First-pass 1").empty());
    EXPECT_FALSE(server.Login("Second-pass 2").empty());
    EXPECT_EQ(value("select count(*) from BaseUser"), "1");
}

}  // namespace
}  // namespace orvane::test
