/*
 * Makes, upgrades and fills a site's database. InitSite makes the schema in a new SQLite file or a
 * PostgreSQL database without a site, and otherwise hands over to UpgradeSchema, which runs the
 * steps above the version that SchemaVersion finds. With the schema in place, it fills a site that
 * has no users or sets the administrator's password in one that has. AddSerialCounters runs after
 * a fill and after an upgrade, so new tables get their counters either way.
 */
#include "server/host/site_schema.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "server/db/sqlite/sqlite_connection.h"
#include "server/host/credentials.h"
#include "server/host/daemon.h"
#include "server/schema/catalog.h"
#include "server/schema/texts.h"

namespace orvane::server {
namespace {

// The first column of the first row as a number. No row and a NULL both give 0, so callers can
// treat a missing ID and the max() of an empty table alike.
std::int64_t One(db::Connection& conn, std::string_view sql, const std::vector<db::Param>& params = {}) {
    auto cur = conn.Open(sql, params);
    return cur->Next() && !cur->IsNull(0) ? cur->Int(0) : 0;
}

// A script's batches: SQL Server runs a view or a new column's first use in a batch of its own.
std::vector<std::string> Batches(std::string_view script) {
    // One empty batch is there from the start to take the lines before the first GO. GO counts
    // only in capitals and alone on its line; "go" stays part of the batch's text.
    std::vector<std::string> out(1);
    std::istringstream lines{std::string(script)};
    for (std::string line; std::getline(lines, line);) {
        if (line == "GO" || line == "GO\r") {
            out.emplace_back();
            continue;
        }
        out.back() += line + "\n";
    }
    // A script that ends in GO leaves an empty batch behind, which must not be run.
    std::erase_if(out, [](const std::string& b) { return b.find_first_not_of(" \r\n\t") == std::string::npos; });
    return out;
}

// A batch's statements: each ends with a line ending in ";".
std::vector<std::string> Statements(const std::string& batch) {
    std::vector<std::string> out;
    std::string current;
    std::istringstream lines(batch);
    for (std::string line; std::getline(lines, line);) {
        current += line + "\n";
        // A semicolon ends a statement only as the last visible character of its line, so "a; b"
        // stays together. A line that begins with "--" ends none, but its text is kept.
        const auto end = line.find_last_not_of(" \t\r");
        if (end != std::string::npos && line[end] == ';' && line.rfind("--", 0) != 0) {
            // A moved-from string has no specified content, so it is cleared before the next line
            // is added.
            out.push_back(std::move(current));
            current.clear();
        }
    }
    // Text after the last closing semicolon still counts as a statement unless it is blank.
    if (current.find_first_not_of(" \r\n\t") != std::string::npos) out.push_back(current);
    return out;
}

// The database's refusal to make an object or column that exists (SQLite's and SQL Server's words).
bool AlreadyThere(std::string_view message) {
    // The words may stand anywhere in the message but must match in letter case. UpgradeSchema
    // raises again whatever gives false here.
    for (std::string_view words : {"already exists", "duplicate column name", "There is already an object named",
                                   "Column names in each table must be unique"})
        if (message.find(words) != std::string_view::npos) return true;
    return false;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::int64_t Insert(db::Connection& conn, std::string_view sql, const std::vector<db::Param>& params) {
    // The identity is that of the latest insert on this connection, so nothing may run between the
    // two calls.
    conn.Execute(sql, params);
    return conn.LastIdentity();
}

// Fixed lists, the administrator's department, office, person, group and account.
void FillEmptySite(db::Connection& conn, const std::string& admin_password) {
    using db::Param;
    for (const auto& e : FixedLists())
        conn.Execute("insert into DictList(ListName,ListKey,ListValue,ListOrder) values(?,?,?,?)",
                     {Param::Str(e.list), Param::Str(e.key), Param::Str(e.value), Param::Int(e.order)});
    // Each row needs the IDs of rows made before it: the office its department, the person the
    // office and type, the account the group and person. The inserts must keep this order.
    const auto dept = Insert(conn, "insert into DictDepartment(Name) values(?)", {Param::Str("行政后勤")});
    const auto office =
        Insert(conn, "insert into BaseOffice(Name,DepartmentID) values(?,?)", {Param::Str("信息科"), Param::Int(dept)});
    const auto type = Insert(conn, "insert into DictPersonnelType(Name) values(?)", {Param::Str("管理人员")});
    const auto person = Insert(conn, "insert into BasePersonnel(Name,OfficeID,PersonnelTypeID) values(?,?,?)",
                               {Param::Str("系统管理员"), Param::Int(office), Param::Int(type)});
    const auto group = Insert(conn, "insert into DictUserGroup(Name,RightsList) values(?,?)",
                              {Param::Str("系统管理员"), Param::Str("All")});
    // The password goes through PasswordDigest and then HashPassword, the same two steps InitSite
    // uses when it sets the password of an existing administrator.
    Insert(conn, "insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values(?,?,?,?)",
           {Param::Str("admin"), Param::Str(HashPassword(PasswordDigest(admin_password))), Param::Int(group),
            Param::Int(person)});
    AddSerialCounters(conn);
}

}  // namespace

// Keyed by table name in the schema's spelling. The four Price tables share "TJ", so a prefix
// alone does not tell the table.
std::map<std::string, std::string> SerialPrefixes() {
    return {
        {"Patient", "BA"},          {"ClinicRegister", "MZ"},  {"ClinicRecipe", "CF"},  {"ClinicCharge", "SF"},
        {"BookInpatient", "ZY"},    {"InpatientPrepay", "YJ"}, {"InpatientOut", "JS"},  {"ChangeInpatient", "ZK"},
        {"ImagingReport", "YX"},    {"SurgeryBook", "SS"},     {"BirthCertificate", "CS"}, {"BookNight", "YB"},
        {"WarehouseIn", "RK"},      {"WarehouseOut", "CK"},    {"PriceDrug", "TJ"},     {"PriceStuff", "TJ"},
        {"PriceBed", "TJ"},         {"PriceCharge", "TJ"},     {"WarehouseCheck", "PD"}, {"ClinicDrugstoreOut", "YF"},
    };
}

// Gives each table that needs one a row in ControlSn and returns how many it added. Rows already
// there are left as they are, so it can run again after an upgrade and adds only what is new.
int AddSerialCounters(db::Connection& conn) {
    const bool lite = conn.Backend() == "sqlite";
    const bool pg = conn.Backend() == "postgresql";
    std::vector<std::string> tables;
    // PostgreSQL's list is narrowed to the current schema, because INFORMATION_SCHEMA.TABLES also
    // shows the system's own tables there.
    auto cur = conn.Open(lite ? "select name from sqlite_master where type='table' and name not like 'sqlite%'"
                         : pg ? "select TABLE_NAME from INFORMATION_SCHEMA.TABLES where TABLE_TYPE='BASE TABLE' "
                                "and TABLE_SCHEMA=current_schema()"
                              : "select TABLE_NAME from INFORMATION_SCHEMA.TABLES where TABLE_TYPE='BASE TABLE'");
    const auto catalog = schema::SiteCatalog();
    while (cur->Next()) {
        std::string t = cur->Text(0);
        // PostgreSQL keeps the names folded; the counters are keyed by the schema's spelling.
        if (const db::CatalogTable* known = catalog->FindTable(t)) t = known->name;
        // The settings, the counters themselves, the audit trail and SQL Server's code table.
        if (t.rfind("Control", 0) != 0 && t != "HandleLog" && t != "DictCharCode") tables.push_back(t);
    }
    // The names are all collected by now; the cursor is closed before the queries and inserts
    // below use the same connection.
    cur.reset();
    const auto prefixes = SerialPrefixes();
    int added = 0;
    for (const auto& t : tables) {
        if (One(conn, "select count(*) from ControlSn where sntable=?", {db::Param::Str(t)}) != 0) continue;
        // Patient gets "BA"; a table without an entry gets a counter with an empty prefix.
        const auto p = prefixes.find(t);
        conn.Execute("insert into ControlSn(sntable,SnPre) values(?,?)",
                     {db::Param::Str(t), db::Param::Str(p == prefixes.end() ? "" : p->second)});
        ++added;
    }
    return added;
}

// Gives 0 for a database without a site, 1 for a site with no recorded version, otherwise the
// highest version recorded. A failed query is taken to mean a missing table, except when the
// connection itself failed. PostgreSQL refuses further commands in a transaction after an error,
// so call this outside one, as both callers here do.
int SchemaVersion(db::Connection& conn) {
    try {
        // An empty ControlSchema gives NULL, which One turns into 0 and max into 1.
        return static_cast<int>(std::max<std::int64_t>(1, One(conn, "select max(Version) from ControlSchema")));
    } catch (const db::DbError& e) {
        if (e.kind() == db::DbError::Kind::Connect) throw;
    }
    // ControlSchema could not be read, so BaseUser decides: a site without versions has it, a
    // database without a site does not.
    try {
        One(conn, "select count(*) from BaseUser");
        return 1;
    } catch (const db::DbError& e) {
        if (e.kind() == db::DbError::Kind::Connect) throw;
        return 0;
    }
}

// Returns the version found at the start, not the one reached. The callback runs only when there
// is something to upgrade.
int UpgradeSchema(db::Connection& conn, const std::function<void(int from)>& before) {
    const int from = SchemaVersion(conn);
    const int to = schema::CurrentSchemaVersion();
    if (from == 0) throw SchemaError("The database holds no ORVANE site: make one with Server --init-site");
    if (from > to)
        throw SchemaError("The database is of schema version " + std::to_string(from) + ", newer than this server's " +
                          std::to_string(to) + ": run the newer release");
    if (from == to) return from;
    // This comes ahead of the first change and outside the try block, so an error in the callback,
    // such as a failed backup, stops the upgrade and reaches the caller as it is.
    if (before) before(from);
    const bool lite = conn.Backend() == "sqlite";
    const bool pg = conn.Backend() == "postgresql";
    // A table built anew must not take its rows' references with it, nor rename the views' ones.
    if (lite) conn.ExecuteScript("PRAGMA foreign_keys=OFF; PRAGMA legacy_alter_table=ON;");
    std::string failure;
    try {
        // All steps share one transaction, committed after the last of them; the words "nothing
        // was changed" in the error below rest on that.
        db::Transaction tx(conn);
        // Steps run in the order of the list. From version 3, steps 2 and 3 are skipped and step 4
        // is the first to run.
        for (const auto& step : schema::SchemaUpgrades()) {
            if (step.version <= from) continue;
            // The first step also meets databases of builds before versions were recorded.
            const bool first = step.version == 2;
            // PostgreSQL sites began after the steps that have no PostgreSQL form.
            if (pg && step.postgresql.empty()) throw SchemaError("No PostgreSQL form of upgrade step " + std::to_string(step.version));
            for (const auto& batch : Batches(lite ? step.sqlite : pg ? step.postgresql : step.mssql)) {
                // Later steps run a batch at a time and any error ends the upgrade. Step 2 is cut
                // into single statements, so that one refusal can be passed over without losing
                // the rest of its batch.
                if (!first) {
                    conn.ExecuteScript(batch);
                    continue;
                }
                // Those builds made some of the tables, columns and indexes it adds: what is
                // there already is not made again.
                for (const auto& statement : Statements(batch)) {
                    try {
                        conn.ExecuteScript(statement);
                    } catch (const db::DbError& e) {
                        if (!AlreadyThere(e.what())) throw;
                    }
                }
            }
        }
        AddSerialCounters(conn);  // the new tables' serials
        tx.Commit();
    } catch (const std::exception& e) {
        // The error is kept as text instead of leaving at once, because the SQLite settings must
        // be put back first.
        failure = e.what();
    }
    if (lite) conn.ExecuteScript("PRAGMA legacy_alter_table=OFF; PRAGMA foreign_keys=ON;");
    if (!failure.empty())
        throw SchemaError("Upgrading the database from schema version " + std::to_string(from) + " to " +
                          std::to_string(to) + " failed, nothing was changed: " + failure);
    return from;
}

// Stores each ".layout" file under its file name without the extension and returns how many were
// written. A missing folder gives 0. With replace false, a report already in the database keeps
// its layout and is not counted.
int StoreReportLayouts(db::Connection& conn, const std::filesystem::path& dir, bool replace) {
    using db::Param;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".layout") files.push_back(entry.path());
    // A directory lists its files in no fixed order; sorting makes the reports go in by name each
    // time.
    std::sort(files.begin(), files.end());
    int stored = 0;
    for (const auto& path : files) {
        const std::string name = path.stem().string();
        const std::string bytes = ReadFile(path);
        // The title line of the layout's canonical form; the report name when absent.
        std::string title = name;
        // The title is found by plain text search, not by parsing. Line break, two-space indent
        // and the closing quote with comma must match exactly: in Bill.layout, a line with
        // "title": "Day bill", gives Day bill, while a deeper indent leaves the title as Bill.
        // Escapes inside the title are not decoded.
        const std::string key = "\n  \"title\": \"";
        if (const auto at = bytes.find(key); at != std::string::npos) {
            const auto end = bytes.find("\",\n", at + key.size());
            if (end != std::string::npos) title = bytes.substr(at + key.size(), end - at - key.size());
        }
        const auto id = One(conn, "select ID from ControlReport where ReportName=?", {Param::Str(name)});
        if (id != 0 && !replace) continue;
        if (id != 0)
            conn.Execute("update ControlReport set ReportTitle=?,ReportL=? where ID=?",
                         {Param::Str(title), Param::Bytes(bytes), Param::Int(id)});
        else
            conn.Execute("insert into ControlReport(ReportName,ReportTitle,ReportL) values(?,?,?)",
                         {Param::Str(name), Param::Str(title), Param::Bytes(bytes)});
        ++stored;
    }
    return stored;
}

std::vector<FixedListEntry> FixedLists() {
    std::vector<FixedListEntry> out;
    // These lists take their keys from the position, counted from 1: in Sex, 男 gets key "1" and 女
    // key "2". A value put in the middle shifts the keys after it for sites filled from then on,
    // while sites already filled keep theirs.
    const std::vector<std::pair<std::string, std::vector<std::string>>> lists = {
        {"Sex", {"男", "女"}},
        {"MzYlKind", {"普通门诊", "非医保门诊", "门诊特殊病"}},
        {"ZyYlKind", {"普通住院", "非医保住院", "单病种住院"}},
        {"InsuranceKind", {"自费", "城镇职工医保", "城镇居民医保", "新农合"}},
        {"Nation",
         {"汉族", "壮族", "回族", "满族", "维吾尔族", "苗族", "彝族", "土家族", "藏族",
          "蒙古族"}},
        {"IDType",
         {"居民身份证", "护照", "军官证", "港澳居民来往内地通行证", "台湾居民来往大陆通行证"}},
        {"Country", {"中国", "其他"}},
        {"市医保出院原因", {"康复", "好转", "转院", "死亡", "其他"}},
        {"ComboChargeUseRange", {"门诊", "住院", "医技"}},
        {"执行单类别", {"输液", "注射", "口服", "治疗", "护理", "卡片"}},
        {"摆药类别", {"口服", "非口服", "输液", "中草药", "不摆药"}},
        {"门诊收费类别",
         {"门诊处方", "门诊中草药", "材料费", "组合项目", "检查费", "化验费", "放射费",
          "治疗费"}},
        {"手术收费类别", {"手术费", "麻醉费", "材料费", "西药", "中成药", "中草药", "组合项目", "治疗费", "检查费", "化验费"}},
        {"医技收费类别", {"放射费", "化验费", "检查费", "特殊检查费"}},
        {"统计核算项目",
         {"西药费", "中成药费", "中草药费", "检查费", "化验费", "放射费", "治疗费", "手术费",
          "麻醉费", "床位费", "护理费", "材料费", "其他费"}},
        {"人员状态", {"启用", "停用"}},
        {"医嘱收费类别",
         {"西药", "中成药", "中草药", "材料费", "普通床位", "婴儿床位", "组合项目", "治疗费", "护理费",
          "化验费", "检查费", "放射费", "特殊检查费", "输血费", "手术费", "麻醉费", "诊查费", "其他费"}},
        {"医嘱级别", {"1", "2"}},
        {"费用标志", {"记账", "自备", "不计费"}},
    };
    for (const auto& [name, values] : lists) {
        // Numbering starts again for each list.
        int order = 0;
        for (const auto& v : values) {
            ++order;
            out.push_back({name, std::to_string(order), v, order});
        }
    }
    // Lists whose keys carry meaning of their own.
    const std::vector<std::tuple<std::string, std::string, std::string>> keyed = {
        {"启用状态", "1", "启用"},
        {"启用状态", "0", "停用"},
        {"手术资格", "0", "无"},
        {"手术资格", "1", "主刀"},
        {"手术资格", "2", "助手"},
    };
    // One count runs through all the keyed lists, so 手术资格 starts at order 3. The order still rises
    // within each list.
    int order = 0;
    for (const auto& [name, key, value] : keyed) out.push_back({name, key, value, ++order});
    return out;
}

// Brings a site to a usable state and returns one line of text for each thing done. It can be run
// again on an existing site, where it upgrades the schema if that is due and sets the
// administrator's password.
std::vector<std::string> InitSite(db::Config config, const std::string& admin_password,
                                  const std::filesystem::path& layouts) {
    // Checked before connecting, so a refused call leaves no new file behind.
    if (admin_password.empty()) throw std::invalid_argument("The administrator's password must not be empty");
    std::vector<std::string> done;
    const bool lite = config.driver == "sqlite";
    const bool pg = config.driver == "postgresql";
    // Decided before Connect, because connecting with create set brings the file into being. It
    // also limits the clean-up below to a file that this call made.
    const bool made = lite && !std::filesystem::exists(config.source);
    config.create = made;
    auto conn = db::Connect(config);
    // A PostgreSQL database that already holds a site goes to the upgrade branch. The three
    // scripts share a transaction, since a half-made schema with BaseUser in it would pass for a
    // site on the next run.
    if (pg && SchemaVersion(*conn) == 0) {
        // The database exists (its administrator made it); the schema is the server's to make.
        db::Transaction tx(*conn);
        conn->ExecuteScript(schema::PostgresSchemaSql());
        conn->ExecuteScript(schema::PostgresCharCodesSql());
        conn->ExecuteScript(schema::FunctionListSql());
        tx.Commit();
        done.push_back("Made the schema in the database " + config.database + " (schema version " +
                       std::to_string(schema::CurrentSchemaVersion()) + ")");
    } else if (made) {
        try {
            conn->ExecuteScript(schema::SqliteSchemaSql());
            conn->ExecuteScript(schema::FunctionListSql());
            // The WAL mode is recorded in the database file, so setting it once at creation lasts
            // for later connections.
            conn->ExecuteScript("PRAGMA journal_mode=WAL;");
        } catch (...) {
            // The connection is closed before its files are removed. A half-made file must not
            // stay: the next run would find it and take the upgrade branch instead of making the
            // schema.
            conn.reset();
            // The empty suffix stands for the database itself. Removing a file that does not exist
            // is no error.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(config.source + suffix);
            throw;
        }
        done.push_back("Made the database " + config.source + " (schema version " +
                       std::to_string(schema::CurrentSchemaVersion()) + ")");
    } else {
        // For SQLite the file is copied before the first step; for the other databases the
        // callback does nothing. A database that is up to date is not copied.
        UpgradeSchema(*conn, [&](int v) {
            if (lite) done.push_back("Backed up the database to " + BackupBeforeUpgrade(config.source, v));
        });
        done.push_back("The database is of schema version " + std::to_string(schema::CurrentSchemaVersion()));
    }
    db::Transaction tx(*conn);
    // No users means a new site, whichever branch prepared the schema. The account and the report
    // layouts are committed together.
    if (One(*conn, "select count(*) from BaseUser") == 0) {
        FillEmptySite(*conn, admin_password);
        done.push_back("Made the administrator account admin (user key 1)");
        const int stored = StoreReportLayouts(*conn, layouts, false);
        done.push_back(stored ? "Stored " + std::to_string(stored) + " report layouts from " + layouts.string()
                              : "No report layouts found in " + layouts.string());
    } else {
        // Key 1 is the account FillEmptySite makes as the first user. Any count but 1 means that
        // row is missing, and the error leaves before the commit.
        if (conn->Execute("update BaseUser set Password=? where ID=1",
                          {db::Param::Str(HashPassword(PasswordDigest(admin_password)))}) != 1)
            throw std::runtime_error("The site has users but no administrator (user key 1)");
        done.push_back("Set the password of the administrator (user key 1)");
    }
    tx.Commit();
    return done;
}

// Copies the database to a file beside it and returns the copy's path: ORVANE.db at version 3
// becomes "ORVANE.db.v3-", then the local date and time to the second, then ".bak".
std::string BackupBeforeUpgrade(const std::string& db_file, int from) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own tm, where localtime would use a buffer shared by all
    // threads.
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string copy = db_file + ".v" + std::to_string(from) + "-" + stamp + ".bak";
    db::sqlite::BackupSqlite(db_file, copy);
    return copy;
}

std::filesystem::path ShippedLayoutsDir() { return std::filesystem::path(ExecutableDir()) / "Reports"; }

}  // namespace orvane::server
