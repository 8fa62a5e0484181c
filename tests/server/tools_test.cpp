// The command lines operators use: Server's maintenance switches and orvane-call.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "server/host/service.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

struct Outcome {
    int code;
    std::string out;
};

Outcome Shell(const std::string& cmd) {
    Outcome r{0, ""};
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string kBin = ORVANE_BIN_DIR;

TEST(Tools, OrvaneCallLogsInCarriesTheTokenAndReportsFailures) {
    SiteServer site;
    const std::string call = kBin + "/orvane-call --port " + std::to_string(site.port());
    Outcome r = Shell(call + " Foo s:x");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Command: Foo\nValues: 0"), std::string::npos) << r.out;

    r = Shell(call + " GetColumnsSets s:grid");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("未登录或登录已过期，请重新登录"), std::string::npos) << r.out;

    r = Shell(call + " --user 1 --password " + kAdminPassword + " GetPage s:DictDepartment s:");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[1] DKStream"), std::string::npos) << r.out;

    r = Shell(call + " --user 1 --password wrong GetPage s:DictDepartment s:");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("帐号错误"), std::string::npos) << r.out;

    r = Shell(call + " getconndb");  // any letter case; the answer repeats the name as sent
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Command: getconndb\nValues: 1\n[0] DKResult 1"), std::string::npos) << r.out;
}

TEST(Tools, OrvaneCallEditsASheetFromTheCommandLine) {
    SiteServer site;
    const std::string call = kBin + "/orvane-call --port " + std::to_string(site.port()) + " --user 1 --password " +
                             kAdminPassword + " ";
    Outcome r = Shell(call + "AddSingleSheet s:admin s:DictDepartment s:0 'p:Name=命令行部门;Memo=x'");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string id = SqliteValue(site.db(), "select ID from DictDepartment where Name='命令行部门'");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(r.out.find("[1] DKString " + id), std::string::npos) << r.out;
    r = Shell(call + "CorSingleSheet s:admin s:DictDepartment s:" + id + " 'p:Name=命令行科;Memo=y'");
    ASSERT_EQ(r.code, 0) << r.out;
    r = Shell(call + "DelSingleSheet s:admin s:DictDepartment s:" + id);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SqliteValue(site.db(), "select group_concat(Action) from HandleLog where HandleID='" + id + "'"),
              "Add,Cor,Del");
}

TEST(Tools, SqlServerUnreachableAnswersTheFixedText) {
    TestServer server("[DBMS]\nDriver=mssql\nSource=127.0.0.1,1\n");
    for (const char* cmd : {"GetConnDB", "GetDBDate"}) {
        const Answer a = server.Call(cmd);
        EXPECT_EQ(protocol::FailureMessage(a.out), "无法连接数据库服务器，请检查数据库服务器运行状态") << cmd;
    }
}

TEST(Tools, BackupRestoreAndAuditVerification) {
    TempDir dir;
    WriteScripts(dir.path() / "Ext");
    CopyDemoDatabase(dir.path() / "ORVANE.db");
    const std::string server = kBin + "/Server --home " + dir.str();
    const std::string copy = (dir.path() / "copy.db").string();

    Outcome r = Shell(server + " --verify-audit");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Audit chain intact"), std::string::npos);

    r = Shell(server + " --backup " + copy);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SqliteValue(copy, "pragma integrity_check"), "ok");
    SqliteExec(dir.path() / "ORVANE.db", "delete from DictDepartment where Name='行政后勤'");
    {
        // A running server keeps its database from being replaced.
        server::Daemon running;
        running.Start(dir.str(), 0);
        r = Shell(server + " --restore " + copy);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.out.find("stop it"), std::string::npos) << r.out;
        running.Stop();
    }
    r = Shell(server + " --restore " + copy);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SqliteValue(dir.path() / "ORVANE.db", "select count(*) from DictDepartment where Name='行政后勤'"), "1");

    SqliteExec(dir.path() / "ORVANE.db",
               "insert into HandleLog(TableName,Action,HandleID,HandleSql,Handler,ChainHash) "
               "values('DictDepartment','Del','1','Del','mallory','forged')");
    r = Shell(server + " --verify-audit");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("does not fit the chain"), std::string::npos) << r.out;
}

TEST(Tools, ServiceUnitNamesTheServiceAndItsFolder) {
    TempDir dir;
    Outcome r = Shell(kBin + "/Server --home /opt/orvane/ --unit-dir " + dir.str() + " --install");
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(dir.path() / "ORVANEServer.service");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("Description=ORVANE Local Server"), std::string::npos);
    EXPECT_NE(ss.str().find("--home /opt/orvane/"), std::string::npos);
    r = Shell(kBin + "/Server --unit-dir " + dir.str() + " --uninstall");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ORVANEServer.service"));
}

}  // namespace
}  // namespace orvane::test
