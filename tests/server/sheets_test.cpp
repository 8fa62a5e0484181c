// Single records through the site's sheet statements: serials, the audit chain, rollbacks.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "protocol/dataset.h"
#include <sys/stat.h>

#include "server/commands/sheets.h"
#include "server/host/credentials.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

protocol::Bytes Sheet(const std::vector<std::pair<std::string, std::string>>& values) { return SheetPacket(values); }

// GoogleTest builds a new fixture for each test, so each one begins with its own site, counters
// and audit trail. Calls go through the session that the last site.Login opened, which is the
// administrator's after SetUp.
class Sheets : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a session.
    void SetUp() override { ASSERT_FALSE(site.Login().empty()); }
    // On success the answer's out[1] is the new row's ID and out[2] its serial. The "0" stands
    // where CorSingleSheet passes the ID of an existing row.
    Answer Add(const std::string& name, const std::string& memo = "") {
        return site.Call("AddSingleSheet", {S("admin"), S("DictDepartment"), S("0"),
                                            protocol::StreamToVariant(Sheet({{"Name", name}, {"Memo", memo}}))});
    }
    // The findings of the running server's own audit check.
    std::vector<std::string> AuditProblems() {
        auto conn = site.server().daemon().Context().pool->GetMinConn();
        return site.server().daemon().Context().audit.Verify(conn.connection()).problems;
    }
    // The audit head file's text for the trail in the database: first ID, newest ID, its hash.
    std::string Head() {
        // With rows 1 to 3 in the trail the result is "1 3 " followed by row 3's hash and a
        // newline. Three separate queries build it, so it is only meaningful while nobody is
        // writing, and the trail needs at least one row.
        const std::string newest = site.Value("select max(ID) from HandleLog");
        return site.Value("select min(ID) from HandleLog") + " " + newest + " " +
               site.Value("select ChainHash from HandleLog where ID=" + newest) + "\n";
    }
    std::string ReadFile(const std::string& name) {
        // A missing file gives an empty string rather than an exception, so a comparison with
        // expected text fails in the test itself.
        std::ifstream in(site.server().dir().path() / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Up to forty clients at once, every one from this machine.
    SiteServer site{"[Host]\nIsLog=1\nMaxConnectionsPerAddress=0\n"};
};

TEST_F(Sheets, AddCorrectDeleteWriteTheRecordAndItsAuditRow) {
    // Sets the counter to yesterday with 41 as the last number. If the date were ignored, the next
    // serial would end in 0042 instead of 0001.
    site.Exec("update ControlSn set SnDate=CONVERT(varchar(10),dateadd(day,-1,GETDATE()),23),SnSeed=41,SnPre='BM' "
              "where sntable='DictDepartment'");
    const Answer add = Add("体检中心", "O'Neil 的部门");
    ASSERT_TRUE(protocol::IsSuccess(add.out)) << Message(add);
    ASSERT_EQ(add.out.size(), 3u);
    const std::string id = add.out[1].Text, sn = add.out[2].Text;
    // Style 112 is yyyymmdd, so on 5 March 2024 the first serial would be 20240305BM0001. The date
    // comes from the database's clock, not from the test process.
    const std::string today = site.Value("select CONVERT(varchar(8),GETDATE(),112)");
    EXPECT_EQ(sn, today + "BM0001");  // yesterday's counter starts again at 1
    EXPECT_EQ(Add("体检中心二").out.at(2).Text, today + "BM0002");
    EXPECT_EQ(site.Value("select HandleSN from DictDepartment where ID=" + id), sn);
    // Two adds are in the log by now; the order by ID picks the first, whose HandleID must be the
    // row made above.
    EXPECT_EQ(site.Value("select top 1 HandleID from HandleLog where TableName='DictDepartment' and Action='Add' order by ID"),
              id);
    // The apostrophe tests the quoting: the value must reach the audit text with a single quote
    // mark, neither doubled nor cut off there.
    EXPECT_NE(site.Value("select HandleSql from HandleLog where HandleID='" + id + "'").find("Memo=O'Neil 的部门"),
              std::string::npos);

    // A correction never changes HandleSN, whatever the client sends.
    const Answer cor = site.Call("CorSingleSheet", {S("admin"), S("DictDepartment"), S(id),
                                                    protocol::StreamToVariant(Sheet({{"HandleSN", "X"}, {"Name", "体检科"}, {"Memo", "now"}}))});
    ASSERT_TRUE(protocol::IsSuccess(cor.out)) << Message(cor);
    EXPECT_EQ(site.Value("select HandleSN from DictDepartment where ID=" + id), sn);
    EXPECT_EQ(site.Value("select Name from DictDepartment where ID=" + id), "体检科");
    const std::string memo = site.Value("select Memo from DictDepartment where ID=" + id);
    EXPECT_EQ(memo.size(), 19u) << memo;  // "now" became the server's time
    // The audit text must hold the time that was really stored. Had it kept the client's "now",
    // the log could not tell what the record became.
    EXPECT_NE(site.Value("select HandleSql from HandleLog where Action='Cor' and HandleID='" + id + "'").find("Memo=" + memo),
              std::string::npos);

    const Answer got = site.Call("GetSingleSheet", {S("DictDepartment"), S(id)});
    ASSERT_TRUE(protocol::IsSuccess(got.out)) << Message(got);
    protocol::TDataSet ds;
    protocol::StreamToDataSet(got.out[1].Text, ds);
    ASSERT_EQ(ds.RecordCount(), 1u);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "体检科");

    ASSERT_TRUE(protocol::IsSuccess(site.Call("DelSingleSheet", {S("admin"), S("DictDepartment"), S(id)}).out));
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where ID=" + id), "0");
    EXPECT_EQ(site.Value("select count(*) from HandleLog where Action='Del' and HandleID='" + id + "'"), "1");

    EXPECT_TRUE(AuditProblems().empty());
}

TEST_F(Sheets, FailuresLeaveNeitherRecordNorAuditRow) {
    // Taken before the failing calls and compared after them, so one audit row left by a refused
    // write would show.
    const std::string logs = site.Value("select count(*) from HandleLog");
    // A duplicate name fails at the insert; the serial is used up, nothing else stays.
    const Answer dup = Add("临床科室");
    ASSERT_TRUE(protocol::IsFailure(dup.out));
    EXPECT_NE(Message(dup).find("xak2dictdepartment"), std::string::npos) << Message(dup);
    // A sheet without a column of the statement.
    const Answer missing = site.Call("AddSingleSheet", {S("a"), S("DictDepartment"), S("0"),
                                                        protocol::StreamToVariant(Sheet({{"Name", "x"}}))});
    EXPECT_TRUE(protocol::IsFailure(missing.out));
    // Checked after both refused adds, so it covers the duplicate name as well as the sheet
    // without Memo.
    EXPECT_EQ(site.Value("select count(*) from HandleLog"), logs);
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='x'"), "0");

    // A department that offices still reference cannot go.
    const std::string used = site.Value("select top 1 DepartmentID from BaseOffice order by ID");
    EXPECT_EQ(Message(site.Call("DelSingleSheet", {S("a"), S("DictDepartment"), S(used)})), "记录已调用，无法删除");
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where ID=" + used), "1");
    EXPECT_EQ(site.Value("select count(*) from HandleLog"), logs);
    // An unknown sheet name has to give this fixed message.
    EXPECT_EQ(Message(site.Call("GetSingleSheet", {S("NoSuchSheet"), S("1")})), "错误的数据库操作");
}

TEST_F(Sheets, AFailureAfterThePostLeavesNoRecord) {
    if (site.OnPostgres()) GTEST_SKIP() << "the audit insert is made to fail by a SQLite trigger";
    // The audit insert fails after the record's own insert: both must go.
    SqliteExec(site.db(), "create trigger refuse_audit before insert on HandleLog when new.HandleSql like '%半途部门%' "
                          "begin select raise(abort, 'audit refused'); end;");
    // The trigger looks for the department's name in HandleSql, so it stops this write alone.
    const Answer a = site.Call("AddSingleSheet", {S("boom"), S("DictDepartment"), S("0"),
                                                  protocol::StreamToVariant(Sheet({{"Name", "半途部门"}, {"Memo", ""}}))});
    EXPECT_EQ(Message(a), "audit refused");
    // In SQLite raise(abort) undoes only the statement that fired the trigger and leaves the
    // transaction open. The department's own insert therefore goes away only if the server rolls
    // the whole transaction back.
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='半途部门'"), "0");
}

TEST_F(Sheets, TheAuditRowNamesTheSessionsUserWhateverTheClientSends) {
    const Answer add = Add("审计部门");
    ASSERT_TRUE(protocol::IsSuccess(add.out)) << Message(add);
    const std::string id = add.out.at(1).Text;
    EXPECT_EQ(site.Value("select Handler from HandleLog where Action='Add' and HandleID='" + id + "'"), "admin");

    // PersonnelID is taken from a person who has no user yet. The password is hashed from the MD5
    // text because that is what a client sends at login, not the plain word.
    site.Exec("insert into BaseUser (ID,Name,Password,UserGroupID,PersonnelID) values (950,'clerk950','" +
              server::HashPassword(Md5Hex("pw"), 1000) + "',(select UserGroupID from BaseUser where ID=1),"
              "(select min(ID) from BasePersonnel where ID not in (select PersonnelID from BaseUser)))");
    // From here site.Call runs in clerk950's session, while the first argument of the two calls
    // below still says admin.
    ASSERT_FALSE(site.Login("950", "pw").empty());
    const Answer cor = site.Call("CorSingleSheet", {S("admin"), S("DictDepartment"), S(id),
                                                    protocol::StreamToVariant(Sheet({{"Name", "审计科"}, {"Memo", ""}}))});
    ASSERT_TRUE(protocol::IsSuccess(cor.out)) << Message(cor);
    ASSERT_TRUE(protocol::IsSuccess(site.Call("DelSingleSheet", {S("admin"), S("DictDepartment"), S(id)}).out));
    // Columns are joined by a colon and rows by a comma, in ID order, so one comparison checks the
    // actions, their users and their sequence.
    EXPECT_EQ(site.Rows("select Action,Handler from HandleLog where HandleID='" + id + "' order by ID", ":"),
              "Add:admin,Cor:clerk950,Del:clerk950");
    // The time hashed is the time stored: the server's own, to the second.
    EXPECT_EQ(site.Value("select count(*) from HandleLog where len(HandleTime)=19 and "
                         "HandleTime=CONVERT(datetime,CONVERT(varchar(19),HandleTime,120),120)"),
              site.Value("select count(*) from HandleLog"));
    EXPECT_TRUE(AuditProblems().empty());
}

TEST_F(Sheets, TheAuditHeadFollowsConcurrentWriters) {
    ASSERT_TRUE(protocol::IsSuccess(Add("链头部门").out));  // the keyed chain's first row
    std::vector<std::future<bool>> adds;
    for (int i = 0; i < 24; ++i) {
        adds.push_back(std::async(std::launch::async, [this, i] { return protocol::IsSuccess(Add("链头部门" + std::to_string(i)).out); }));
    }
    // get() waits for each add, so no writer is left when the file and the table are compared. If
    // concurrent writers updated the head out of order, it could end on an older ID than the
    // newest row.
    for (auto& f : adds) EXPECT_TRUE(f.get());
    EXPECT_EQ(ReadFile("AuditHead"), Head());
    EXPECT_TRUE(AuditProblems().empty());
}

TEST_F(Sheets, TheAuditHeadNeverFollowsARolledBackWrite) {
    if (site.OnPostgres()) GTEST_SKIP() << "the hash's update is made to fail by a SQLite trigger";
    ASSERT_TRUE(protocol::IsSuccess(Add("链头部门").out));
    const std::string newest = site.Value("select max(ID) from HandleLog"), head = Head();
    // Makes sure the file matches the table before the failure; without this, an unchanged file at
    // the end would prove little.
    ASSERT_EQ(ReadFile("AuditHead"), head);
    // The audit row's hash cannot be stored: the write rolls back and the head stays.
    SqliteExec(site.db(), "create trigger refuse_hash before update of ChainHash on HandleLog "
                          "begin select raise(abort, 'hash refused'); end;");
    // The message comes from a trigger on updates of ChainHash, which shows that the hash is
    // stored by an update and that the write had got that far when it failed.
    EXPECT_EQ(Message(Add("回滚部门")), "hash refused");
    EXPECT_EQ(site.Value("select max(ID) from HandleLog"), newest);
    // A head written before the transaction was settled would now name a row that no longer
    // exists.
    EXPECT_EQ(ReadFile("AuditHead"), head);
}

TEST_F(Sheets, TheAuditKeyIsMadeOnceForTheOwnerOnlyAndALostOneStopsTheStart) {
    ASSERT_TRUE(protocol::IsSuccess(Add("密钥部门一").out));
    const auto dir = site.server().dir().path();
    const std::string key = ReadFile("AuditKey");
    // 64 hex digits and one closing character make 65. The next check finds the first character
    // outside 0-9a-f at index 64, so the digits before it are all lower-case hex.
    EXPECT_EQ(key.size(), 65u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), 64u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "AuditKey").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A restart keeps the key, so the chain goes on.
    server::Daemon& d = site.server().daemon();
    d.Stop();
    // Starts again on the same folder, where the key and head of the first run still lie.
    d.Start(site.server().dir().str(), 0);
    ASSERT_FALSE(site.Login().empty());
    ASSERT_TRUE(protocol::IsSuccess(Add("密钥部门二").out));
    EXPECT_EQ(ReadFile("AuditKey"), key);
    // The trail now holds rows from before and after the restart, so it verifies only if both were
    // made with the same key.
    EXPECT_TRUE(AuditProblems().empty());

    // Without its key the trail could never be checked again: the server does not start.
    d.Stop();
    std::filesystem::remove(dir / "AuditKey");
    try {
        d.Start(site.server().dir().str(), 0);
        // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "started without the audit key";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("AuditKey"), std::string::npos) << e.what();
    }
    // The refused start must not leave a new key behind either: the next start would then find
    // one, though it could not verify the older rows.
    EXPECT_FALSE(std::filesystem::exists(dir / "AuditKey"));
}

TEST_F(Sheets, ConcurrentAddsGetDistinctSerials) {
    std::vector<std::future<std::string>> adds;
    for (int i = 0; i < 40; ++i) {
        adds.push_back(std::async(std::launch::async, [this, i] {
            const Answer a = Add("并发部门" + std::to_string(i));
            // A failure comes back as text instead of a serial. Equal messages would fall together
            // in the set and bring it below 40, and different ones are caught by the search for
            // "failed" below.
            return protocol::IsSuccess(a.out) ? a.out.at(2).Text : "failed: " + Message(a);
        }));
    }
    std::set<std::string> serials;
    for (auto& f : adds) serials.insert(f.get());
    EXPECT_EQ(serials.size(), 40u);
    EXPECT_EQ(serials.count(""), 0u);
    for (const auto& s : serials) EXPECT_EQ(s.find("failed"), std::string::npos) << s;
}

TEST_F(Sheets, OutOfBandEditsBreakTheAuditChain) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(protocol::IsSuccess(Add("链部门" + std::to_string(i)).out));
    EXPECT_TRUE(AuditProblems().empty());
    // The lowest ID above the lowest is the second row, so the edited row has neighbours on both
    // sides.
    const std::string second = site.Value("select min(ID) from HandleLog where ID>(select min(ID) from HandleLog)");
    // Goes straight to the table and leaves ChainHash as it was, so the row no longer fits its
    // hash.
    site.Exec("update HandleLog set Handler='mallory' where ID=" + second);
    const auto problems = AuditProblems();
    // Exactly one finding: the edit must be reported at its own row without drawing the rows after
    // it into the report.
    ASSERT_EQ(problems.size(), 1u);
    // The blank after the ID keeps a finding on row 21 from passing for row 2.
    EXPECT_NE(problems[0].find("ID=" + second + " "), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// Two server processes on one database never issue the same serial.
TEST(SheetsAcrossProcesses, TwoServersIssueDistinctSerials) {
    // Declared first and so destroyed last: the processes in procs are stopped before the database
    // they use goes away.
    const SiteServer shared;  // the database, on either backend
    // A server process, stopped on every path out of the test.
    struct Proc {
        TempDir dir;
        pid_t pid = -1;
        std::uint16_t port = 0;
        // The guard matters because kill with 0 or -1 reaches a whole group of processes or more.
        // Waiting for the child also means that its folder, a member destroyed after this body, is
        // removed only once the server has ended.
        ~Proc() {
            if (pid <= 0) return;
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    };
    // Held by pointer so that a growing vector moves only the pointers; a copied Proc would stop
    // the server when the copy was destroyed.
    std::vector<std::unique_ptr<Proc>> procs;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<Proc>();
        // The site's scripts, so both serve DictDepartment.
        WriteSiteScripts(p->dir.path() / "Ext");
        // A free port: bind, read it back, release.
        {
            // sin_port stays 0, so the system picks a free port, which getsockname then reads
            // back. The inner block closes the socket before the server needs the port.
            protocol::Socket probe(::socket(AF_INET, SOCK_STREAM, 0));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(probe.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(probe.Fd(), reinterpret_cast<sockaddr*>(&a), &len);
            p->port = ntohs(a.sin_port);
        }
        std::ofstream(p->dir.path() / "Server.ini")
            << "[Host]\nPort=" << p->port << "\n" << shared.DatabaseIni();
        // The ini stream above was a temporary and is already closed, so the child finds a
        // complete file. In the child execl returns only on failure, and _exit then leaves without
        // running the destructors copied from the test.
        p->pid = ::fork();
        if (p->pid == 0) {
            // Its output must not hold the test's pipes open.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(ORVANE_BIN_DIR "/Server", "Server", "--home", p->dir.str().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        procs.push_back(std::move(p));
    }
    // Wait until both answer.
    for (auto& p : procs) {
        bool up = false;
        std::string why;
        // Up to 200 tries with 25 ms between them give a server about 5 seconds to come up, plus
        // the time of the calls. An answer without an exception counts as up; its content is not
        // looked at.
        for (int i = 0; i < 200 && !up; ++i) {
            try {
                CallOnce(p->port, "GetDBDate");
                up = true;
            } catch (const std::exception& e) {
                why = e.what();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        ASSERT_TRUE(up) << why;
    }
    std::vector<std::string> tokens;
    for (auto& p : procs) {
        const Answer login = CallOnce(p->port, "Login", {S("1"), S(Md5Hex(kAdminPassword))});
        ASSERT_TRUE(protocol::IsSuccess(login.out)) << Message(login);
        // The token is the last value of the login's answer. tokens keeps the order of procs, so
        // the index w % 2 below picks a server and its own session together.
        tokens.push_back(login.out.back().Text);
    }
    std::vector<std::future<std::vector<std::string>>> workers;
    for (int w = 0; w < 8; ++w) {
        workers.push_back(std::async(std::launch::async, [&, w] {
            std::vector<std::string> got;
            // Four workers go to each server, 4 x 25 = 100 adds apiece, and worker and index in
            // the name keep the names distinct.
            const auto& p = procs[static_cast<std::size_t>(w % 2)];
            for (int i = 0; i < 25; ++i) {
                const Answer a = CallOnce(p->port, "AddSingleSheet",
                                          {S("t"), S("DictDepartment"), S("0"),
                                           protocol::StreamToVariant(Sheet({{"Name", "进程部门" + std::to_string(w) + "-" +
                                                                                          std::to_string(i)},
                                                                            {"Memo", ""}})),
                                           S(tokens[static_cast<std::size_t>(w % 2)])});
                got.push_back(protocol::IsSuccess(a.out) ? a.out.at(2).Text : "failed: " + Message(a));
            }
            return got;
        }));
    }
    std::set<std::string> serials;
    for (auto& f : workers) {
        for (const auto& s : f.get()) {
            EXPECT_EQ(s.find("failed"), std::string::npos) << s;
            serials.insert(s);
        }
    }
    // 8 x 25 = 200 results; one serial issued by both processes would leave the set at 199.
    EXPECT_EQ(serials.size(), 200u);
}

}  // namespace
}  // namespace orvane::test
