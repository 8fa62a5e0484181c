// Schema versions: a database of the first release upgraded by a starting server with every row,
// serial and audit row kept; a newer database, no site, or a failing upgrade refused unchanged.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "server/commands/audit.h"
#include "server/host/credentials.h"
#include "server/host/site_schema.h"
#include "server/schema/texts.h"
#include "tests/server/schema/test_db.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

const std::filesystem::path kRelease1 = std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/server/schema/release1";

using server::schema::test::ReadFile;
using server::schema::test::TestDb;
using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> Tables(TestDb& db) {
    std::vector<std::string> names;
    for (const auto& r : db.Rows("select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"))
        names.push_back(r[0]);
    return names;
}

// Every row of every table, keyed by table, in the columns the given database has.
std::map<std::string, Rows> Contents(const std::filesystem::path& path, const std::filesystem::path& columns_path) {
    TestDb db(path.string()), columns_of(columns_path.string());
    std::map<std::string, Rows> all;
    for (const auto& t : Tables(columns_of)) {
        std::string cols;
        for (const auto& c : columns_of.Rows("select name from pragma_table_info('" + t + "')"))
            cols += (cols.empty() ? "" : ",") + c[0];
        all[t] = db.Rows("select " + cols + " from " + t + " order by rowid");
    }
    return all;
}

// What a database's structure is, as SQLite reports it: columns, keys, foreign keys, indexes
// (unnamed ones by their columns) and views, whatever the text that made them.
std::map<std::string, std::string> Structure(const std::filesystem::path& path) {
    TestDb db(path.string());
    std::map<std::string, std::string> out;
    auto text = [&](const std::string& sql) {
        std::string s;
        for (const auto& r : db.Rows(sql)) {
            for (const auto& v : r) s += v + "|";
            s += "\n";
        }
        return s;
    };
    for (const auto& t : Tables(db)) {
        out["table " + t] = text("select * from pragma_table_xinfo('" + t + "')") +
                            text("select \"table\",\"from\",\"to\",on_delete from pragma_foreign_key_list('" + t +
                                 "') order by \"from\"");
        for (const auto& ix : db.Rows("select name,\"unique\",origin from pragma_index_list('" + t + "')")) {
            const std::string name = ix[0].rfind("sqlite_autoindex_", 0) == 0 ? "(key)" : ix[0];
            std::string cols;
            for (const auto& c : db.Rows("select name from pragma_index_info('" + ix[0] + "')")) cols += c[0] + ",";
            out["index " + t + " " + name + " " + cols] = ix[1] + ix[2];
        }
    }
    for (const auto& v : db.Rows("select name,sql from sqlite_master where type='view'"))
        out["view " + v[0]] = std::regex_replace(v[1], std::regex(R"(\s+)"), " ");
    return out;
}

// A database made by the first release's schema, with its rows; `extra` runs last.
void MakeReleaseOneDatabase(const std::filesystem::path& path, const std::string& extra = "") {
    TestDb db(path.string());
    db.Exec(ReadFile(kRelease1 / "sqlite.sql"));
    db.Exec(std::string(server::schema::FunctionListSql()));
    db.Exec(ReadFile(kRelease1 / "rows.sql"));
    db.Exec("update BaseUser set Password='" + server::HashPassword(Md5Hex(kAdminPassword)) + "' where ID=1");
    // Today's counter, so that the next department continues it.
    db.Exec("update ControlSn set SnDate=date('now','localtime') where sntable='DictDepartment'");
    db.Exec(extra);
}

// Audit rows as the first release's server wrote them, under the server folder's key.
void WriteAuditRows(const std::filesystem::path& dir) {
    server::AuditTrail trail;
    trail.Open((dir / "AuditKey").string(), (dir / server::kAuditHeadFile).string(), true);
    db::Config config;
    config.source = (dir / "ORVANE.db").string();
    auto conn = db::Connect(config);
    std::vector<server::AuditTrail::Written> written;
    {
        db::Transaction tx(*conn);
        written.push_back(trail.Append(*conn, "Patient", "Add", "3", "Name=O'Brien 赵", "admin"));
        written.push_back(trail.Append(*conn, "DoctorAdviceExecute", "Del", "4", "Del", "admin"));
        tx.Commit();
    }
    for (const auto& w : written) trail.Advance(w);
}

std::filesystem::path BackupOf(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("ORVANE.db.v1-", 0) == 0) return e.path();
    return {};
}

TEST(SchemaUpgrade, AFirstReleaseSiteUpgradesOnStartKeepingEveryRowSerialAndAuditRow) {
    TempDir fresh;
    const auto fresh_db = fresh.path() / "fresh.db";
    SqliteExec(fresh_db, std::string(server::schema::SqliteSchemaSql()));
    TempDir before;
    const auto old_db = before.path() / "old.db";
    MakeReleaseOneDatabase(old_db);
    const auto old_rows = Contents(old_db, old_db);

    SiteServer site("[Host]\nIsLog=1\n", {}, [&](const std::filesystem::path& db) {
        std::filesystem::copy_file(old_db, db);
        WriteAuditRows(db.parent_path());
    });
    const auto dir = site.server().dir().path();
    const std::string log = site.server().ReadLog();
    EXPECT_NE(log.find("SchemaUpgrade:1->" + std::to_string(server::schema::CurrentSchemaVersion())), std::string::npos)
        << log;

    // The copy taken first is the database as it was.
    const auto backup = BackupOf(dir);
    ASSERT_FALSE(backup.empty());
    EXPECT_NE(log.find("SchemaBackup:" + backup.string()), std::string::npos) << log;
    EXPECT_EQ(Structure(backup), Structure(old_db));

    // Every row of every table, in the columns it had; the new columns filled where they must be.
    // Every row of every table, in the columns it had; only the audit trail, the stored layouts
    // and the serial counters (of the new tables) gain rows after them.
    const auto now = Contents(site.db(), old_db);
    for (const auto& [table, rows] : old_rows) {
        SCOPED_TRACE(table);
        const Rows& kept = now.at(table);
        ASSERT_GE(kept.size(), rows.size());
        EXPECT_EQ(Rows(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
        if (table != "HandleLog" && table != "ControlReport" && table != "ControlSn") EXPECT_EQ(kept.size(), rows.size());
    }
    EXPECT_EQ(now.at("HandleLog").size(), 2u);
    EXPECT_EQ(SqliteValue(site.db(), "select group_concat(ID || '=' || FirstID) from EmrInpatient"), "1=1,2=2");
    // The execution counter stays ahead of the deleted newest row.
    EXPECT_EQ(SqliteValue(site.db(), "select seq from sqlite_sequence where name='DoctorAdviceExecute'"), "4");
    EXPECT_EQ(SqliteValue(site.db(), "select count(*) from sqlite_sequence where name like '%_v2'"), "0");

    // The same structure as a new site's.
    EXPECT_EQ(Structure(site.db()), Structure(fresh_db));
    std::string versions;  // one row per step applied
    for (const auto& step : server::schema::SchemaUpgrades()) versions += (versions.empty() ? "" : ",") + std::to_string(step.version);
    EXPECT_EQ(SqliteValue(site.db(), "select group_concat(Version) from ControlSchema order by Version"), versions);

    // The layouts the release brings are added; the one the site edited is its own still.
    EXPECT_EQ(SqliteValue(site.db(), "select cast(ReportL as text) from ControlReport where ReportName='BookInpatient'"),
              "edited by the site");
    int shipped = 0;
    for (const auto& e : std::filesystem::directory_iterator(server::ShippedLayoutsDir()))
        shipped += e.path().extension() == ".layout";
    EXPECT_GT(shipped, 10);
    EXPECT_EQ(SqliteValue(site.db(), "select count(*) from ControlReport"), std::to_string(shipped));

    // The site works on: the administrator logs in, the department serial continues today's
    // counter, the new tables take rows and the audit chain goes on unbroken.
    ASSERT_FALSE(site.Login().empty());
    const auto S = protocol::TTransfeParam::String;
    const Answer dept = site.Call("AddSingleSheet", {S("admin"), S("DictDepartment"), S("0"),
                                                     protocol::StreamToVariant(SheetPacket({{"Name", "体检中心"}, {"Memo", ""}}))});
    ASSERT_TRUE(protocol::IsSuccess(dept.out)) << protocol::FailureMessage(dept.out);
    EXPECT_EQ(dept.out.at(2).Text, SqliteValue(site.db(), "select replace(date('now','localtime'),'-','')") + "BM0003");
    const Answer tmpl = site.Call("AddSingleSheet", {S("admin"), S("BaseImagingReportTemplate"), S("0"),
                                                     protocol::StreamToVariant(SheetPacket({{"Name", "头颅平扫"}, {"KindID", "1"}, {"PartID", ""}, {"MethodID", ""}, {"CheckView", "颅内未见异常。"}, {"Diagnosis", "未见异常。"}}))});
    EXPECT_TRUE(protocol::IsSuccess(tmpl.out)) << protocol::FailureMessage(tmpl.out);
    const Outcome verify = RunCommand(std::string(ORVANE_BIN_DIR) + "/Server --home " + dir.string() + " --verify-audit");
    EXPECT_EQ(verify.code, 0) << verify.out;
    EXPECT_NE(verify.out.find("intact"), std::string::npos) << verify.out;

    // Started again, the server finds nothing to do.
    site.server().Restart();
    const std::string again = site.server().ReadLog();
    EXPECT_EQ(again.find("SchemaUpgrade:", again.find("SchemaUpgrade:") + 1), std::string::npos) << again;
}

// Builds before versions were recorded made the newer tables too: the first step makes only
// what is missing and the database ends as a new site's, its rows kept.
TEST(SchemaUpgrade, ADatabaseOfABuildBeforeVersionsTakesOnlyWhatItLacks) {
    TempDir fresh;
    const auto fresh_db = fresh.path() / "fresh.db";
    SqliteExec(fresh_db, std::string(server::schema::SqliteSchemaSql()));
    TempDir before;
    const auto old_db = before.path() / "old.db";
    SqliteExec(old_db, std::string(server::schema::SqliteSchemaSql()));
    // As such a build left it: no versions, nothing of the later steps, one index and one column
    // of the first step not made yet.
    SqliteExec(old_db, "drop table ControlSession; drop table ControlSchema; drop index IX_Patient_HandleSN;"
                       "insert into DictEmrKind(Code,Name) values('01','入院记录');"
                       "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate) values(9,1,'2026-12-01')");
    const auto old_rows = Contents(old_db, old_db);

    SiteServer site("[Host]\nIsLog=1\n", {}, [&](const std::filesystem::path& db) { std::filesystem::copy_file(old_db, db); });
    EXPECT_NE(site.server().ReadLog().find("SchemaUpgrade:1->"), std::string::npos) << site.server().ReadLog();
    EXPECT_EQ(Structure(site.db()), Structure(fresh_db));
    const auto now = Contents(site.db(), old_db);
    for (const char* table : {"DictEmrKind", "DoctorAdviceExecute", "BaseUser"}) EXPECT_EQ(now.at(table), old_rows.at(table)) << table;
}

struct Refusal {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
};

TEST(SchemaUpgrade, ANewerDatabaseNoSiteOrAFailingUpgradeIsRefusedUnchanged) {
    const std::string newer = std::to_string(server::schema::CurrentSchemaVersion() + 1);
    const std::vector<Refusal> cases = {
        {"newer",
         [&](const std::filesystem::path& db) {
             SqliteExec(db, std::string(server::schema::SqliteSchemaSql()));
             SqliteExec(db, "insert into ControlSchema(Version) values(" + newer + ")");
         },
         "newer than this server's"},
        {"no site", [](const std::filesystem::path& db) { SqliteExec(db, "create table Other(ID int)"); },
         "holds no ORVANE site"},
        // Two executions of one order on one day break the key the upgrade adds.
        {"failing",
         [](const std::filesystem::path& db) {
             MakeReleaseOneDatabase(db, "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values(1,'2026-12-02')");
         },
         "failed, nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteScripts(dir.path() / "Ext");
        const auto db = dir.path() / "ORVANE.db";
        c.make(db);
        const auto structure = Structure(db);
        const auto rows = Contents(db, db);
        server::Daemon daemon;
        try {
            daemon.Start(dir.str(), 0);
            ADD_FAILURE() << "started";
        } catch (const server::SchemaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Structure(db), structure);
        EXPECT_EQ(Contents(db, db), rows);
    }
}

}  // namespace
}  // namespace orvane::test
