// The command lines operators use: Server's maintenance switches and orvane-call.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "protocol/dataset.h"
#include "server/commands/audit.h"
#include "server/host/service.h"
#include "server/host/site_schema.h"
#include "server/schema/texts.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

// Runs the built Server and orvane-call programs as child processes and judges them by exit code
// and printed text, then reads the SQLite file directly to see what a command really did. Some
// tests talk to a server living in the test process; others start from a bare temporary folder and
// let the command line fill it. Where a daemon and a child process share a folder, starting and
// stopping the daemon is part of the test, because some switches refuse to work beside a running
// server. The audit tests go through AuditSite, which writes log rows by normal commands, alters
// them by SQL and runs the verifier on the same folder.
const std::string kBin = ORVANE_BIN_DIR;

TEST(Tools, OrvaneCallLogsInCarriesTheTokenAndReportsFailures) {
    SiteServer site;
    const std::string call = kBin + "/orvane-call --port " + std::to_string(site.port());
    Outcome r = RunCommand(call + " Foo s:x");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Command: Foo\nValues: 0"), std::string::npos) << r.out;

    // Every orvane-call run is a process of its own and gets no credentials here, so this command
    // reaches the server without a login and must be refused.
    r = RunCommand(call + " GetColumnsSets s:grid");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("未登录或登录已过期，请重新登录"), std::string::npos) << r.out;

    r = RunCommand(call + " --user 1 --password " + kAdminPassword + " GetPage s:DictDepartment s:");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[1] DKStream"), std::string::npos) << r.out;

    r = RunCommand(call + " --user 1 --password wrong GetPage s:DictDepartment s:");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("帐号错误"), std::string::npos) << r.out;

    r = RunCommand(call + " getconndb");  // any letter case; the answer repeats the name as sent
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Command: getconndb\nValues: 1\n[0] DKResult 1"), std::string::npos) << r.out;
}

TEST(Tools, OrvaneCallEditsASheetFromTheCommandLine) {
    SiteServer site;
    // The trailing space and the login options make this a prefix: each command below logs in
    // afresh before it edits.
    const std::string call = kBin + "/orvane-call --port " + std::to_string(site.port()) + " --user 1 --password " +
                             kAdminPassword + " ";
    // The single quotes are for the shell, which would otherwise end the command at the semicolon
    // inside the p: argument.
    Outcome r = RunCommand(call + "AddSingleSheet s:admin s:DictDepartment s:0 'p:Name=命令行部门;Memo=x'");
    ASSERT_EQ(r.code, 0) << r.out;
    // The ID comes from the database rather than from the output, so the check on the printed ID
    // below compares two independent sources. The next two commands need it too, hence the ASSERT
    // on an empty value.
    const std::string id = SqliteValue(site.db(), "select ID from DictDepartment where Name='命令行部门'");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(r.out.find("[1] DKString " + id), std::string::npos) << r.out;
    r = RunCommand(call + "CorSingleSheet s:admin s:DictDepartment s:" + id + " 'p:Name=命令行科;Memo=y'");
    ASSERT_EQ(r.code, 0) << r.out;
    r = RunCommand(call + "DelSingleSheet s:admin s:DictDepartment s:" + id);
    ASSERT_EQ(r.code, 0) << r.out;
    // All three actions are logged under the same HandleID, and the log rows outlive the
    // department they describe.
    EXPECT_EQ(SqliteValue(site.db(), "select group_concat(Action) from HandleLog where HandleID='" + id + "'"),
              "Add,Cor,Del");
}

TEST(Tools, SqlServerUnreachableAnswersTheFixedText) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without a SQL Server being needed. The server itself must still start; the failure shows in
    // the answers.
    TestServer server("[DBMS]\nDriver=mssql\nSource=127.0.0.1,1\n");
    for (const char* cmd : {"GetConnDB", "GetDBDate"}) {
        const Answer a = server.Call(cmd);
        EXPECT_EQ(protocol::FailureMessage(a.out), "无法连接数据库服务器，请检查数据库服务器运行状态") << cmd;
    }
}

// A PostgreSQL site is backed up by PostgreSQL's tools; Server says which, and touches nothing.
TEST(Tools, BackupAndRestoreOfAPostgresqlSiteNamePgDump) {
    TempDir dir;
    std::ofstream(dir.path() / "Server.ini") << "[DBMS]\nDriver=postgresql\nSource=127.0.0.1:1\nDatabase=ORVANE\n";
    for (const char* action : {" --backup ", " --restore "}) {
        const Outcome r = RunCommand(kBin + "/Server --home " + dir.str() + action + (dir.path() / "x").string());
        EXPECT_EQ(r.code, 1) << r.out;
        // The database name is expected in lower case although the ini spells it ORVANE.
        EXPECT_NE(r.out.find("pg_dump -Fc -d orvane -f FILE"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("pg_restore"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    }
}

TEST(Tools, BackupRestoreAndAuditVerification) {
    // The order matters: back up an intact site, damage the live database, fail to restore while a
    // server runs, restore after it stops, and forge an audit row last, since that row would make
    // any later verification fail.
    TempDir dir;
    WriteScripts(dir.path() / "Ext");
    CopyDemoDatabase(dir.path() / "ORVANE.db");
    const std::string server = kBin + "/Server --home " + dir.str();
    const std::string copy = (dir.path() / "copy.db").string();

    Outcome r = RunCommand(server + " --verify-audit");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Audit chain intact"), std::string::npos);

    r = RunCommand(server + " --backup " + copy);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SqliteValue(copy, "pragma integrity_check"), "ok");
    // Makes the live database differ from the copy. Without this deletion the count of 1 after the
    // restore would prove nothing.
    SqliteExec(dir.path() / "ORVANE.db", "delete from DictDepartment where Name='行政后勤'");
    {
        // A running server keeps its database from being replaced.
        server::Daemon running;
        running.Start(dir.str(), 0);
        r = RunCommand(server + " --restore " + copy);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.out.find("stop it"), std::string::npos) << r.out;
        // Releases the folder, so that the same restore command that was just refused can now
        // succeed.
        running.Stop();
    }
    r = RunCommand(server + " --restore " + copy);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SqliteValue(dir.path() / "ORVANE.db", "select count(*) from DictDepartment where Name='行政后勤'"), "1");

    // The row goes in by plain SQL with a word in place of a computed hash, so it cannot follow
    // from the row before it.
    SqliteExec(dir.path() / "ORVANE.db",
               "insert into HandleLog(TableName,Action,HandleID,HandleSql,Handler,ChainHash) "
               "values('DictDepartment','Del','1','Del','mallory','forged')");
    r = RunCommand(server + " --verify-audit");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("does not fit the chain"), std::string::npos) << r.out;
}

// ----------------------------------------------------------------------------- a new site, health

Outcome InitSite(const TempDir& dir, const std::string& password) {
    // The password travels in the child's environment, not among its arguments. It stands in
    // single quotes for the shell, so it may contain spaces, as "First-pass 1" does, but not a
    // single quote.
    return RunCommand("ORVANE_ADMIN_PASSWORD='" + password + "' " + kBin + "/Server --home " + dir.str() + " --init-site");
}

// Logs in as user key 1, the administrator that --init-site makes, sending the MD5 hex of the
// password rather than the password. A refused login returns false; a connection that fails throws
// from CallOnce instead.
bool LogsIn(std::uint16_t port, const std::string& password) {
    const Answer a = CallOnce(port, "Login", {protocol::TTransfeParam::String("1"),
                                              protocol::TTransfeParam::String(Md5Hex(password))});
    return protocol::IsSuccess(a.out);
}

TEST(Tools, InitSiteMakesAnEmptySiteAndSetsTheAdministratorsPassword) {
    TempDir dir;
    WriteScripts(dir.path() / "Ext");
    Outcome r = InitSite(dir, "First-pass 1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Made the database"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Made the administrator account admin (user key 1)"), std::string::npos) << r.out;
    const auto db = dir.path() / "ORVANE.db";
    // The administrator alone, the fixed lists, a counter for every table, the shipped layouts.
    EXPECT_EQ(SqliteValue(db, "select group_concat(ID || Name) from BaseUser"), "1admin");
    EXPECT_EQ(SqliteValue(db, "select RightsList from DictUserGroup"), "All");
    // Compared with the program's own list instead of a fixed number, so adding a list does not
    // break the test.
    EXPECT_EQ(SqliteValue(db, "select count(*) from DictList"), std::to_string(server::FixedLists().size()));
    EXPECT_EQ(SqliteValue(db, "select SnPre from ControlSn where sntable='Patient'"), "BA");
    EXPECT_EQ(SqliteValue(db, "select count(*) from Patient"), "0");
    // The expected number is read back from ControlReport, which ties the printed message to the
    // rows really stored.
    EXPECT_NE(r.out.find("Stored " + SqliteValue(db, "select count(*) from ControlReport") + " report layouts"),
              std::string::npos) << r.out;
    // A new site must start at the newest schema this program knows, leaving no upgrade to be
    // done.
    EXPECT_EQ(SqliteValue(db, "select max(Version) from ControlSchema"),
              std::to_string(server::schema::CurrentSchemaVersion()));

    // Started before the second --init-site on purpose: unlike --restore, setting the password
    // must work while a server holds the site.
    server::Daemon running;
    running.Start(dir.str(), 0);
    EXPECT_TRUE(LogsIn(running.Port(), "First-pass 1"));
    // Run again on the site: only the password changes.
    r = InitSite(dir, "Second-pass 2");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Set the password of the administrator (user key 1)"), std::string::npos) << r.out;
    EXPECT_EQ(SqliteValue(db, "select count(*) from BaseUser"), "1");
    // The same daemon answers both logins, so the changed password takes effect without a restart.
    EXPECT_FALSE(LogsIn(running.Port(), "First-pass 1"));
    EXPECT_TRUE(LogsIn(running.Port(), "Second-pass 2"));
    running.Stop();

    // Without the variable and without a terminal to ask on, nothing changes.
    r = RunCommand("ORVANE_ADMIN_PASSWORD= setsid -w " + kBin + "/Server --home " + dir.str() + " --init-site </dev/null");
    // setsid leaves the child without a controlling terminal and /dev/null leaves it without
    // input, so it has no way to ask for a password. The -w makes setsid wait and hand back
    // Server's own exit code, which is the one checked here.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Set ORVANE_ADMIN_PASSWORD or run from a terminal"), std::string::npos) << r.out;
}

// One way to spoil a freshly made site and what --check must then report. The ini text and the
// spoil function can be used alone or together.
struct CheckCase {
    const char* name;
    std::string ini;                                        // added to Server.ini
    std::function<void(const std::filesystem::path&)> spoil;  // on the made site
    // Must be complete: any check not named here is required to print OK, so a fault that upsets
    // several checks lists them all.
    std::vector<std::string> failing;                         // the checks that fail
    std::string says;
};

TEST(Tools, CheckPrintsALinePerCheckAndFailsOnAnyProblem) {
    // A missing database brings down three checks, because the schema version and the audit rows
    // are both read from it.
    const std::vector<CheckCase> cases = {
        {"healthy", "", nullptr, {}, "OK   port: port"},
        {"script missing", "", [](const auto& d) { std::filesystem::remove(d / "Ext" / "GetRs.ext"); }, {"scripts"}, ""},
        {"database missing", "[DBMS]\nSource=elsewhere.db\n", nullptr, {"database", "schema", "audit"}, ""},
        {"forged audit row", "",
         [](const auto& d) {
             SqliteExec(d / "ORVANE.db", "insert into HandleLog(TableName,Action,HandleID,HandleSql,Handler,ChainHash) "
                                         "values('BaseUser','Cor','1','Password','mallory','forged')");
         },
         {"audit"}, "does not fit the chain"},
        {"newer schema", "", [](const auto& d) { SqliteExec(d / "ORVANE.db", "insert into ControlSchema(Version) values(99)"); },
         {"schema"}, "run the newer release"},
        {"little disk", "[Host]\nMinFreeDiskMB=2000000000\n", nullptr, {"disk"}, "at least 2000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteScripts(dir.path() / "Ext");
        // Each case gets a port that was free a moment ago, so the port check does not depend on
        // what else runs on the machine.
        const std::uint16_t port = FreePort();
        std::ofstream(dir.path() / "Server.ini") << "[Host]\nPort=" << port << "\n";
        ASSERT_EQ(InitSite(dir, "Check-pass 1").code, 0);
        // Appended after --init-site, so the site is made with good settings and spoiled
        // afterwards. A case may open [Host] a second time, and its setting must still count next
        // to the Port written in the first one.
        if (!c.ini.empty()) std::ofstream(dir.path() / "Server.ini", std::ios::app) << c.ini;
        if (c.spoil) c.spoil(dir.path());
        const Outcome r = RunCommand(kBin + "/Server --home " + dir.str() + " --check");
        EXPECT_EQ(r.code, c.failing.empty() ? 0 : 1) << r.out;
        // All seven checks must print their line in every case, so one failing check may not keep
        // the later ones from running.
        for (const char* check : {"settings", "scripts", "database", "schema", "audit", "disk", "port"}) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), check) != c.failing.end();
            // OK is padded with three spaces to the width of "FAIL ", which lines the names up:
            // "OK   disk: " against "FAIL disk: ".
            EXPECT_NE(r.out.find((fails ? "FAIL " : "OK   ") + std::string(check) + ": "), std::string::npos)
                << check << "\n" << r.out;
        }
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }

    // The port: free, held by this server while it runs, or held by another program.
    TempDir dir;
    WriteScripts(dir.path() / "Ext");
    ASSERT_EQ(InitSite(dir, "Check-pass 1").code, 0);
    const std::string check = kBin + "/Server --home " + dir.str() + " --check";
    server::Daemon running;
    running.Start(dir.str(), FreePort());
    // The daemon received its port as an argument, so the ini is written afterwards to point
    // --check at that same port. Opening the file without append replaces its earlier content,
    // which the write for the second daemon relies on too.
    std::ofstream(dir.path() / "Server.ini") << "[Host]\nPort=" << running.Port() << "\n";
    Outcome r = RunCommand(check);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("OK   port: port " + std::to_string(running.Port()) + " is held by this server"), std::string::npos)
        << r.out;
    // With the site's own server gone, the next result depends on the other daemon alone.
    running.Stop();
    TempDir other;
    WriteScripts(other.path() / "Ext");
    // The same program serving a different folder. It counts as "another program" because "this
    // server" means the one running on the folder given by --home.
    server::Daemon stranger;
    stranger.Start(other.str(), FreePort());
    std::ofstream(dir.path() / "Server.ini") << "[Host]\nPort=" << stranger.Port() << "\n";
    r = RunCommand(check);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("FAIL port: port " + std::to_string(stranger.Port()) + " is held by another program"),
              std::string::npos) << r.out;
}

// ----------------------------------------------------------------------------- the audit chain

using Ids = std::vector<std::string>;

// A site server whose HandleLog gets rows through the sheet commands, checked by the real
// Server --verify-audit on the same folder.
class AuditSite {
public:
    // The sheet commands need a login. EXPECT is used because gtest's ASSERT macros return from
    // the function, which a constructor does not allow.
    AuditSite() { EXPECT_FALSE(site.Login().empty()); }

    // Sends a one-row dataset to AddSingleSheet and returns the new department's ID, or an empty
    // string after recording a test failure.
    std::string Add(const std::string& name) {
        protocol::TDataSet ds;
        for (const char* c : {"Name", "Memo"}) ds.AddColumn(c, protocol::TFieldType::String, 200);
        ds.Append();
        ds.SetString(0, name);
        ds.SetString(1, "");
        ds.Post();
        const Answer a = site.Call("AddSingleSheet", {protocol::TTransfeParam::String("x"),
                                                      protocol::TTransfeParam::String("DictDepartment"),
                                                      protocol::TTransfeParam::String("0"),
                                                      protocol::StreamToVariant(ds.SaveToBytes())});
        EXPECT_TRUE(protocol::IsSuccess(a.out)) << protocol::FailureMessage(a.out);
        // Value 1 of a successful answer is the new ID. A failed answer need not have that value,
        // and at(1) would then throw and hide the message reported above.
        return protocol::IsSuccess(a.out) ? a.out.at(1).Text : "";
    }
    // Four rows: two adds, a correction and a delete. Their IDs in order.
    Ids WriteRows() {
        // The log rows come out as Add, Add, Del, Del, so index 0 is the oldest and index 3 the
        // newest. Callers require exactly four, which also means HandleLog was empty before.
        const std::string first = Add("审计甲");
        const std::string second = Add("审计乙");
        const auto S = protocol::TTransfeParam::String;
        EXPECT_TRUE(protocol::IsSuccess(site.Call("DelSingleSheet", {S("x"), S("DictDepartment"), S(first)}).out));
        EXPECT_TRUE(protocol::IsSuccess(site.Call("DelSingleSheet", {S("x"), S("DictDepartment"), S(second)}).out));
        return LogIds();
    }
    Ids LogIds() {
        Ids ids;
        // The inner query sorts the IDs before group_concat joins them with commas; "1,2,3" then
        // splits into three entries.
        std::stringstream ss(Value("select group_concat(ID) from (select ID from HandleLog order by ID)"));
        for (std::string id; std::getline(ss, id, ',');) ids.push_back(id);
        return ids;
    }
    std::string Value(const std::string& sql) { return SqliteValue(site.db(), sql); }
    // Writes to the file past the running server, so neither the chain hashes nor AuditHead follow
    // the change.
    void Exec(const std::string& sql) { SqliteExec(site.db(), sql); }
    std::filesystem::path Dir() { return site.server().dir().path(); }
    // The site's own daemon is normally still running on this folder. --verify-audit accepts that,
    // while --anchor-audit refuses.
    Outcome Run(const std::string& option) { return RunCommand(kBin + "/Server --home " + site.server().dir().str() + " " + option); }

    // Recomputes ChainHash from row ids[from] on, as a forger would, with the given hash.
    void Rechain(const Ids& ids, std::size_t from,
                 const std::function<std::string(const std::string&, const server::AuditRow&)>& hash) {
        // Takes up the chain at the stored hash of the row before, which stays as it is, so from
        // must be at least 1. With IDs 1, 2, 3 and from 1, row 1 is kept and rows 2 and 3 get new
        // hashes.
        std::string previous = Value("select ChainHash from HandleLog where ID=" + ids.at(from - 1));
        for (std::size_t i = from; i < ids.size(); ++i) {
            // Reads the columns as they stand now, so an altered value goes into the new hash and
            // the rewritten rows agree with each other. AuditHead is left alone, and its recorded
            // hash gives the rewrite away.
            auto col = [&](const std::string& c) { return Value("select " + c + " from HandleLog where ID=" + ids[i]); };
            previous = hash(previous, {ids[i], col("TableName"), col("Action"), col("HandleID"), col("HandleSql"),
                                       col("Handler"), col("HandleTime")});
            Exec("update HandleLog set ChainHash='" + previous + "' where ID=" + ids[i]);
        }
    }

    SiteServer site;
};

TEST(Tools, VerifyAuditNamesTheRowOfEveryKindOfTampering) {
    // Both functions get the four IDs collected before the tampering, oldest first, so an expected
    // line can still name a row that was deleted or renumbered.
    struct Case {
        std::string name;
        std::function<void(AuditSite&, const Ids&)> tamper;
        std::function<Ids(const Ids&)> lines;  // each printed; none: intact
    };
    // The expected texts are searched for, not compared whole. The field, time and renumbering
    // cases look for longer and longer beginnings of the same explanation: one hash covers all the
    // columns of a row, so a mismatch cannot tell which of them changed.
    const std::vector<Case> cases = {
        {"intact", [](AuditSite&, const Ids&) {}, [](const Ids&) { return Ids{}; }},
        {"field edit",
         [](AuditSite& a, const Ids& r) { a.Exec("update HandleLog set Handler='mallory' where ID=" + r[1]); },
         [](const Ids& r) { return Ids{"HandleLog ID=" + r[1] + " does not fit the chain: a column"}; }},
        {"time edit",
         [](AuditSite& a, const Ids& r) {
             a.Exec("update HandleLog set HandleTime='2020-01-01 08:00:00' where ID=" + r[1]);
         },
         [](const Ids& r) { return Ids{"HandleLog ID=" + r[1] + " does not fit the chain: a column, its time"}; }},
        {"middle delete", [](AuditSite& a, const Ids& r) { a.Exec("delete from HandleLog where ID=" + r[1]); },
         [](const Ids& r) {
             // The row at index 2 was hashed onto the deleted one and no longer follows the row at
             // index 0. The message names both sides of the gap.
             return Ids{"HandleLog ID=" + r[2] + " does not fit the chain after ID=" + r[0] +
                        ": the rows between were deleted"};
         }},
        {"tail delete", [](AuditSite& a, const Ids& r) { a.Exec("delete from HandleLog where ID=" + r[3]); },
         [](const Ids& r) {
             // The three rows left still form a valid chain. Only the ID kept in AuditHead shows
             // that a fourth one existed.
             return Ids{"HandleLog ID=" + r[3] + ", the newest row the audit head recorded, is missing"};
         }},
        {"renumbering",
         [](AuditSite& a, const Ids& r) {
             // Closes the gap a deletion leaves: of IDs 1 to 4, row 2 goes, 3 becomes 2 and 4
             // becomes 3. The ID is part of the hash, so both moved rows fail, and the head still
             // asks for row 4.
             a.Exec("delete from HandleLog where ID=" + r[1] + ";update HandleLog set ID=ID-1 where ID>" + r[1]);
         },
         [](const Ids& r) {
             return Ids{"HandleLog ID=" + r[1] + " does not fit the chain: a column, its time, its ID",
                        "HandleLog ID=" + r[2] + " does not fit the chain: a column, its time, its ID",
                        "HandleLog ID=" + r[3] + ", the newest row the audit head recorded, is missing"};
         }},
        {"rewrite with an unkeyed chain",
         [](AuditSite& a, const Ids& r) {
             a.Exec("update HandleLog set Handler='mallory' where ID=" + r[1]);
             // Everything from the edited row on is consistent again, but in the keyless form,
             // which the verifier recognises and names. The newest row's hash also differs from
             // the one in the head.
             a.Rechain(r, 1, server::UnkeyedAuditChainHash);
         },
         [](const Ids& r) {
             return Ids{"HandleLog ID=" + r[1] + " carries a hash made without the audit key",
                        "HandleLog ID=" + r[3] + " does not match the audit head"};
         }},
        {"rewrite under another key",
         [](AuditSite& a, const Ids& r) {
             a.Exec("update HandleLog set Handler='mallory' where ID=" + r[1]);
             // Binds a made-up key so that the keyed hash fits the two arguments Rechain passes.
             // The result has the keyed form but the wrong value, so it is reported as not fitting
             // the chain rather than as made without a key.
             a.Rechain(r, 1, [](const std::string& previous, const server::AuditRow& row) {
                 return server::AuditChainHash(std::string(32, 'k'), previous, row);
             });
         },
         [](const Ids& r) {
             return Ids{"HandleLog ID=" + r[1] + " does not fit the chain",
                        "HandleLog ID=" + r[3] + " does not match the audit head"};
         }},
        {"head file missing", [](AuditSite& a, const Ids&) { std::filesystem::remove(a.Dir() / "AuditHead"); },
         [](const Ids&) { return Ids{"AuditHead is missing or unreadable"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each case, so that one kind of tampering cannot show up in the result of
        // the next.
        AuditSite site;
        const Ids rows = site.WriteRows();
        ASSERT_EQ(rows.size(), 4u);
        c.tamper(site, rows);
        const Outcome r = site.Run("--verify-audit");
        const Ids expected = c.lines(rows);
        if (expected.empty()) {
            EXPECT_EQ(r.code, 0) << r.out;
            // On a new site the key exists before the first write, so the keyed part begins at the
            // oldest row.
            EXPECT_NE(r.out.find("Audit chain intact: 4 rows, keyed from ID=" + rows[0]), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.code, 1) << r.out;
            // Output that reports a finding must not contain the word "intact" anywhere.
            EXPECT_EQ(r.out.find("intact"), std::string::npos) << r.out;
        }
        for (const auto& line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST(Tools, VerifyAuditTakesRowsChainedBeforeTheKeyAndTheKeyedRowsHoldThem) {
    AuditSite site;
    // Rows written before the key existed, chained the old way.
    std::string previous;
    // The explicit IDs 1 to 3 make the next row the server adds number 4, the ID expected below as
    // the start of the keyed part. The counter also serves as the day, giving 2024-03-01 to
    // 2024-03-03.
    for (int i = 1; i <= 3; ++i) {
        const server::AuditRow row{std::to_string(i), "DictDepartment", "Add", std::to_string(i), "Add,Name=旧" + std::to_string(i),
                                   "admin", "2024-03-0" + std::to_string(i) + " 10:00:00"};
        previous = server::UnkeyedAuditChainHash(previous, row);
        site.Exec("insert into HandleLog(ID,TableName,Action,HandleID,HandleSql,Handler,HandleTime,ChainHash) values(" +
                  row.id + ",'" + row.table + "','" + row.action + "','" + row.handle_id + "','" + row.handle_sql +
                  "','" + row.handler + "','" + row.handle_time + "','" + previous + "')");
    }
    // The server writes this row with the key but on top of row 3's keyless hash, which ties the
    // older rows to the keyed ones.
    site.Add("新部门一");
    site.Add("新部门二");
    Outcome r = site.Run("--verify-audit");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Audit chain intact: 5 rows, keyed from ID=4 (the rows before it were chained without a key"),
              std::string::npos)
        << r.out;

    // An old row rewritten with its unkeyed chain recomputed: the first keyed row no longer fits.
    site.Exec("update HandleLog set Handler='mallory' where ID=2");
    // Rows 2 and 3 are made to agree again, which needs no key. Row 4 was hashed onto the old hash
    // of row 3, so the break appears there and not at the edited row.
    site.Rechain({"1", "2", "3"}, 1, server::UnkeyedAuditChainHash);
    r = site.Run("--verify-audit");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("HandleLog ID=4 does not fit the chain"), std::string::npos) << r.out;
}

TEST(Tools, AfterTheNewestRowsWereDeletedTheHeadStaysUntilAnOperatorAnchorsIt) {
    AuditSite site;
    const Ids rows = site.WriteRows();
    ASSERT_EQ(rows.size(), 4u);
    // A head that lags (a crash between commit and head write) is no finding.
    const std::string lagging = "1 " + rows[2] + " " + site.Value("select ChainHash from HandleLog where ID=" + rows[2]) + "\n";
    // Kept so that the true head can be put back after the lagging one has been tried.
    const std::string head_now = site.Value("select ChainHash from HandleLog where ID=" + rows[3]);
    std::ofstream(site.Dir() / "AuditHead", std::ios::trunc) << lagging;
    Outcome r = site.Run("--verify-audit");
    // The recorded row is present with its recorded hash and the newer row fits the chain after
    // it, so nothing is missing.
    EXPECT_EQ(r.code, 0) << r.out;
    // Puts the head back on the newest row. Otherwise the steps below would start from a head that
    // names an older row.
    std::ofstream(site.Dir() / "AuditHead", std::ios::trunc) << "1 " << rows[3] << " " << head_now << "\n";

    // The newest rows go; later writes must not cover that up.
    site.Exec("delete from HandleLog where ID>=" + rows[2]);
    // This write makes the server face a head whose row is gone. Moving the head to the new row
    // would erase the only record of the deletion, so the server must leave it and say so in its
    // log.
    site.Add("删除之后");
    r = site.Run("--verify-audit");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("HandleLog ID=" + rows[3] + ", the newest row the audit head recorded, is missing"),
              std::string::npos)
        << r.out;
    EXPECT_NE(site.site.server().ReadLog().find("链头不再前移"), std::string::npos);

    // The operator accepts the rows as they are, with the server stopped; the head then follows
    // the writes again.
    r = site.Run("--anchor-audit");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("stop it"), std::string::npos) << r.out;
    // The daemon is held by reference because the same object is stopped for the anchoring and
    // started again on the same folder.
    server::Daemon& daemon = site.site.server().daemon();
    daemon.Stop();
    r = site.Run("--anchor-audit");
    EXPECT_EQ(r.code, 0) << r.out;
    // The head goes to the newest row there is now, which is the one added after the deletion.
    EXPECT_NE(r.out.find("Audit head set to HandleLog ID=" + site.LogIds().back()), std::string::npos) << r.out;
    daemon.Start(site.site.server().dir().str(), 0);
    // The login from before the stop is not relied on; the restarted server gets a new one before
    // the next sheet command.
    ASSERT_FALSE(site.site.Login().empty());
    site.Add("锚定之后");
    r = site.Run("--verify-audit");
    EXPECT_EQ(r.code, 0) << r.out;
    // The head names the row written after the anchoring, which shows that it moves with the
    // writes again.
    EXPECT_NE(r.out.find("head at ID=" + site.LogIds().back()), std::string::npos) << r.out;
}

TEST(Tools, ServiceUnitNamesTheServiceAndItsFolder) {
    TempDir dir;
    // --unit-dir sends the unit file to the temporary folder, so the test leaves the machine's own
    // services alone.
    Outcome r = RunCommand(kBin + "/Server --home /opt/orvane/ --unit-dir " + dir.str() + " --install");
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(dir.path() / "ORVANEServer.service");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("Description=ORVANE Local Server"), std::string::npos);
    EXPECT_NE(ss.str().find("--home /opt/orvane/"), std::string::npos);
    // Removal gets no --home: the unit is found by its folder and the fixed service name.
    r = RunCommand(kBin + "/Server --unit-dir " + dir.str() + " --uninstall");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ORVANEServer.service"));
}

}  // namespace
}  // namespace orvane::test
