// The demo site generator: a complete, loginable database from the schema files.

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "protocol/cipher.h"
#include "server/host/credentials.h"
#include "server/schema/functions.h"
#include "tests/server/schema/test_db.h"

namespace orvane::server::schema::test {
namespace {

namespace fs = std::filesystem;

// The stored hashes are made over this digest and not over the plain password, so the tests hash a
// password here before they hand it to VerifyPassword. The digits are upper case, for example byte
// 0x0a becomes "0A", and a different letter case would be a different input to the check.
std::string Md5Hex(const std::string& text) {
    // libgcrypt has to be initialised before its first use.
    protocol::InitCrypto();
    unsigned char d[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, d, text.data(), text.size());
    char hex[33];
    // Each call writes two digits and a terminating zero that the next call overwrites. The last
    // one lands on hex[32], which is why the buffer holds 33 characters for 16 bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", d[i]);
    return hex;
}

// Result of one generator run: its exit code, or -1 if it could not be started or did not exit
// normally, and its output with standard error mixed in.
struct DemoRun {
    int status;
    std::string out;
};

// Runs the generator in a child process that inherits this process's environment. With a null
// admin_password the variable is removed, so a value left in the caller's environment cannot stand
// in for the missing one.
DemoRun Demo(const std::string& args, const char* admin_password) {
    // Passed through the environment, so that no quoting of the password is needed.
    if (admin_password)
        ::setenv("ORVANE_ADMIN_PASSWORD", admin_password, 1);
    else
        ::unsetenv("ORVANE_ADMIN_PASSWORD");
    // A shell splits this line, so the values in args must hold no spaces or shell characters. The
    // redirection lets the tests search error messages in the same string as normal output.
    const std::string cmd = std::string(ORVANE_DEMO_EXE) + " " + args + " 2>&1";
    DemoRun r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end before this call. Closing earlier could stop a child that is
    // still writing.
    const int st = ::pclose(p);
    ::unsetenv("ORVANE_ADMIN_PASSWORD");
    // WEXITSTATUS has a meaning only after a normal exit. A child ended by a signal is reported as
    // -1, so 0 always means that the generator finished and returned 0.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Generates one site for the whole suite and gives each test its own TestDb on that file. The
// tests below therefore describe the same run, made with the default scale and a given
// administrator password.
class DemoSite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps two test processes running at the same time out of each other's
        // directory.
        dir_ = new fs::path(fs::temp_directory_path() /
                            ("orvane_demo_test_" + std::to_string(::getpid())));
        fs::create_directories(*dir_);
        // The apostrophe in the password would end a quoted string in SQL or in a shell, so a
        // place that pastes the password in without escaping it shows up here.
        const DemoRun r =
            Demo("--db " + (*dir_ / "site.db").string() + " --credentials " + (*dir_ / "accounts").string(),
                 "Adm1n'pass");
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(r.out.find("Adm1n'pass"), std::string::npos)
            << "a password from the environment is not echoed";
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    void SetUp() override { db = std::make_unique<TestDb>((*dir_ / "site.db").string()); }

    // A pointer, because the path is built in SetUpTestSuite and released in TearDownTestSuite. It
    // is valid only between these two calls.
    static fs::path* dir_;
    std::unique_ptr<TestDb> db;
};
fs::path* DemoSite::dir_ = nullptr;

TEST_F(DemoSite, AdministratorLogsInWithTheGivenPassword) {
    // The inner joins drop a user without a group or a personnel record. One returned row thus
    // shows that account 1 has both, which the server's login statement also requires.
    const auto rows = db->Rows(
        "SELECT U.Name,UG.RightsList,U.Password FROM BaseUser U INNER JOIN DictUserGroup UG ON "
        "UG.ID=U.UserGroupid "
        "INNER JOIN BasePersonnel P On P.ID=U.PersonnelID WHERE U.ID='1'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "All");
    EXPECT_TRUE(server::IsPasswordHash(rows[0][2]));
    EXPECT_TRUE(server::VerifyPassword(Md5Hex("Adm1n'pass"), rows[0][2]));
    // The two passwords differ only in the case of the first letter, so this shows that case
    // counts.
    EXPECT_FALSE(server::VerifyPassword(Md5Hex("adm1n'pass"), rows[0][2]));
}

TEST_F(DemoSite, CredentialsFileIsPrivateAndHoldsEveryAccount) {
    const fs::path file = *dir_ / "accounts";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    std::ifstream in(file);
    std::string line;
    std::map<std::string, std::string> passwords;
    // Each account is a line of ID, name and password separated by tabs. Blank lines and lines
    // starting with # are skipped.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        std::string id, name, password;
        std::getline(cols, id, '\t');
        std::getline(cols, name, '\t');
        std::getline(cols, password, '\t');
        passwords[id] = password;
    }
    // The map is keyed by ID, so an account listed twice counts once and an account left out
    // lowers the size. Either way the number no longer agrees with the table.
    EXPECT_EQ(std::to_string(passwords.size()), db->Value("select count(*) from BaseUser"));
    EXPECT_EQ(passwords["1"], "Adm1n'pass");
    for (const auto& row : db->Rows("select ID,Password from BaseUser where ID<>1")) {
        SCOPED_TRACE(row[0]);
        // For an ID that is not in the file, operator[] yields an empty password, which fails here
        // before it is used further.
        ASSERT_GE(passwords[row[0]].size(), 12u);
        EXPECT_NE(passwords[row[0]], "Adm1n'pass");
        EXPECT_TRUE(server::VerifyPassword(Md5Hex(passwords[row[0]]), row[1]));
    }
    // Narrower groups than "All" exist, and their rights name real functions.
    EXPECT_GE(std::stoi(db->Value("select count(*) from DictUserGroup where RightsList<>'All'")),
              3);
    // RightsList holds function codes that each end in a comma, such as '100000,'. The query
    // counts the narrower groups in which no known code is found, so one matching code is enough
    // for a group to pass.
    EXPECT_EQ(
        db->Value("select count(*) from DictUserGroup G where RightsList<>'All' and not exists "
                  "(select 1 from BaseFunction F where instr(G.RightsList, F.Code||',')>0)"),
        "0");
}

TEST_F(DemoSite, HoldsTheDataTheScreensNeed) {
    EXPECT_GT(std::stoi(db->Value("select count(*) from ViewDicts")), 100);
    // A misspelt or absent list is no SQL error, it just counts 0 rows. Hence the comparison with
    // "0" for each name.
    for (const char* list :
         {"Sex",      "启用状态",      "用户",       "用户分组",     "临床科室科室", "住院病区科室",
          "收费人员", "药品类别",      "药库",       "执行单类别",   "摆药类别",     "MzYlKind",
          "ZyYlKind", "InsuranceKind", "西药房人员", "中草药房人员", "医生启用",     "手术医生",
          "手术资格", "部门",          "人员类别"}) {
        EXPECT_NE(
            db->Value(std::string("select count(*) from ViewDicts where ListName='") + list + "'"),
            "0")
            << list;
    }
    for (const char* office : {"门诊药房", "药房", "西药房", "中草药房", "住院药房"})
        EXPECT_EQ(
            db->Value(std::string("select count(*) from BaseOffice where Name='") + office + "'"),
            "1");
    EXPECT_EQ(db->Value("select count(*) from ControlCommon"), "1");
    // The left join keeps a drug that has no current price and gives it a null SellPrice, which is
    // what the condition counts.
    EXPECT_EQ(
        db->Value(
            "select count(*) from BaseDrugCode D left join ViewCurPriceDrug P on P.DrugID=D.ID "
            "where P.SellPrice is null"),
        "0");
    EXPECT_EQ(
        db->Value("select count(*) from DictDrugKind where Name in ('西药','中成药','中草药')"),
        "3");
    // Each code list has rows taken out of use, and keeps most in use.
    for (const char* table : {"BaseDrugCode", "BaseStuffCode", "BaseChargeCode", "BasePersonnel"}) {
        const std::string t(table);
        EXPECT_NE(db->Value("select count(*) from " + t + " where Enabled=0"), "0") << table;
        // sum(Enabled=0) counts the disabled rows, and they must be fewer than half. With 10 rows,
        // 4 disabled give 10 > 8 and pass, while 5 give 10 > 10 and fail.
        EXPECT_EQ(db->Value("select count(*) > 2*sum(Enabled=0) from " + t), "1") << table;
    }
    // The input codes stored with a drug must equal what GetCode returns for its name, so that
    // stored rows and newly computed codes agree.
    for (const auto& row : db->Rows("select Name,CodePy,CodeWb from BaseDrugCode")) {
        EXPECT_EQ(row[1], GetCode(row[0], "Py"));
        EXPECT_EQ(row[2], GetCode(row[0], "Wb86"));
    }
}

TEST_F(DemoSite, EveryTableWithSerialsHasItsCounter) {
    // Tables with a HandleSN column, and the code tables added through sheets.
    const auto tables = db->Rows(
        "select m.name from sqlite_master m where m.type='table' and m.name not like 'sqlite%' and "
        "(exists (select 1 from pragma_table_info(m.name) c where c.name='HandleSN') or m.name "
        "like 'Dict%' or "
        "m.name like 'Base%')");
    // Guards the loop below, which would pass without checking anything if the query found no
    // tables.
    ASSERT_GT(tables.size(), 40u);
    // The count must be exactly 1: a missing counter gives 0 and a doubled one gives 2.
    for (const auto& t : tables)
        EXPECT_EQ(db->Value("select count(*) from ControlSn where sntable='" + t[0] + "'"), "1")
            << t[0];
    // Demo serials use past days, so today's first serial is free.
    EXPECT_NE(db->Value("select FGetNewSN(0,'BookInpatient','0000')").substr(8), "");
    // No existing booking may already carry the serial the function hands out next, otherwise the
    // first booking of today would repeat it.
    EXPECT_EQ(db->Value("select count(*) from BookInpatient where "
                        "HandleSN=FGetNewSN(0,'BookInpatient','0000')"),
              "0");
}

TEST_F(DemoSite, CashierDeskHasTodaysBillsWithCancelledAndRefundedLines) {
    // Three bills of services and materials (no prescription line) on each of the last three
    // days, by 郭芳, each adding up to its lines.
    for (const char* day : {"0", "-1", "-2"}) {
        // Lines that pay a prescription carry its serial in BillSN. Null and empty both mean none,
        // so coalesce treats them alike, and a bill with even one such line is left out of the
        // count.
        EXPECT_EQ(db->Value(std::string("select count(*) from ClinicCharge M where "
                                        "date(ChargeDate)=date('now','localtime','") +
                            day + " day') and not exists (select 1 from ClinicChargeItem I where "
                                  "I.MainID=M.ID and coalesce(I.BillSN,'')<>'')"),
                  "3")
            << day;
    }
    // The tolerance of 0.001 keeps rounding in the sum of the lines from counting as a difference.
    EXPECT_EQ(db->Value("select count(*) from ClinicCharge M where date(M.ChargeDate)>="
                        "date('now','localtime','-2 day') and abs(M.AmountShould-(select "
                        "sum(FeeTotal) from ClinicChargeItem where MainID=M.ID))>0.001"),
              "0");
    // One bill cancelled whole the day it was taken, two bills with one refunded line each.
    EXPECT_EQ(db->Value("select count(*) from ClinicCharge M where M.IsRed=1 and not exists "
                        "(select 1 from ClinicChargeItem I where I.MainID=M.ID and (I.IsRed<>1 or "
                        "date(I.RedDate)<>date(M.ChargeDate)))"),
              "1");
    // IsRed is 2 on a bill refunded in part and 2 on its refunded line, which must also give a
    // cause. A bill cancelled whole has 1 in both places.
    EXPECT_EQ(db->Value("select count(*) from ClinicCharge M where M.IsRed=2 and (select count(*) "
                        "from ClinicChargeItem I where I.MainID=M.ID and I.IsRed=2 and "
                        "I.RedCause<>'')=1"),
              "2");
    // The server's next serials of today follow the demo's own.
    for (const char* table : {"ClinicCharge", "ClinicRegister"}) {
        const std::string t(table);
        // The counter must hold today's date and the number of serials already used today. With
        // seven bills of today the pair ends in '/7'; a lower seed would make the server hand out
        // a serial that exists.
        EXPECT_EQ(db->Value("select SnDate||'/'||SnSeed from ControlSn where sntable='" + t + "'"),
                  db->Value("select date('now','localtime')||'/'||count(*) from " + t +
                            " where HandleSN like strftime('%Y%m%d','now','localtime')||'%'"))
            << table;
    }
}

TEST(DemoGenerator, GeneratesAndPrintsAPasswordAndRefusesToOverwrite) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvane_demo_gen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "site.db").string();
    const DemoRun first = Demo("--db " + db + " --scale 40", nullptr);
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string marker = "password: ";
    const auto at = first.out.find(marker);
    ASSERT_NE(at, std::string::npos) << first.out;
    // The password runs from the end of the marker to the end of the line. With the marker at 100
    // and the newline at 126, its length is 126 - 100 - 10 = 16.
    const std::string password =
        first.out.substr(at + marker.size(), first.out.find('\n', at) - at - marker.size());
    EXPECT_GE(password.size(), 12u);
    {
        // The block closes this database before the generator is run on the same file again.
        TestDb site(db);
        EXPECT_TRUE(server::VerifyPassword(Md5Hex(password),
                                           site.Value("select Password from BaseUser where ID=1")));
        EXPECT_EQ(site.Value("select count(*) from Patient"), "40");
        // Ten lines on each patient's bill and the cashier's desk of the last three days; the
        // other lines pay the demo's prescriptions.
        EXPECT_EQ(site.Value("select count(*) from ClinicChargeItem where coalesce(BillSN,'')=''"), "427");
        // A line with a BillSN must name a prescription that is marked as charged and points back
        // to the same bill through ChargeID.
        EXPECT_EQ(site.Value("select count(*) from ClinicChargeItem I where coalesce(BillSN,'')<>'' and "
                             "not exists (select 1 from ClinicRecipe R where R.HandleSN=I.BillSN and "
                             "R.IsCharge=1 and R.ChargeID=I.MainID)"),
                  "0");
        // Without a charged prescription the check above could pass on an empty set.
        EXPECT_NE(site.Value("select count(*) from ClinicRecipe where IsCharge=1"), "0");
    }
    // An existing file is refused, and the message must tell the user which option replaces it.
    const DemoRun again = Demo("--db " + db, nullptr);
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.out.find("--force"), std::string::npos);
    const DemoRun forced = Demo("--db " + db + " --force", nullptr);
    EXPECT_EQ(forced.status, 0) << forced.out;
    {
        TestDb site(db);
        // The forced run has no --scale and falls back to 20 patients. A count of 60 or 40 would
        // mean that the old content was kept.
        EXPECT_EQ(site.Value("select count(*) from Patient"), "20");
        // A new run draws a new administrator password.
        EXPECT_FALSE(server::VerifyPassword(
            Md5Hex(password), site.Value("select Password from BaseUser where ID=1")));
    }
    EXPECT_NE(
        Demo("--db " + db + " --force --schema-dir " + (dir / "missing").string(), nullptr).status,
        0);
    fs::remove_all(dir);
}

TEST(DemoGenerator, TheEmbeddedDatabaseMayBeNamedAsTheServerNamesItAndAFailedRunLeavesNoFile) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvane_demo_named_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "site.db").string();
    // --driver SQLite with --source is the long form of --db. The password may contain a space
    // because it travels through the environment and not through the command line.
    const DemoRun made = Demo("--driver SQLite --source " + db + " --scale 25", "Named-pass 1");
    ASSERT_EQ(made.status, 0) << made.out;
    {
        TestDb site(db);
        EXPECT_EQ(site.Value("select count(*) from Patient"), "25");
        EXPECT_TRUE(server::VerifyPassword(Md5Hex("Named-pass 1"),
                                           site.Value("select Password from BaseUser where ID=1")));
        // The WAL mode is recorded in the database file itself, so it is still in force for a
        // connection opened after the generator has ended.
        EXPECT_EQ(site.Value("pragma journal_mode"), "wal");
    }
    const std::string other = (dir / "other.db").string();
    // --db names a file, so it cannot be combined with a server driver; the message must point to
    // --source instead.
    const DemoRun both = Demo("--db " + other + " --driver mssql", nullptr);
    EXPECT_NE(both.status, 0);
    EXPECT_NE(both.out.find("--source"), std::string::npos) << both.out;
    const DemoRun failed =
        Demo("--db " + other + " --schema-dir " + (dir / "missing").string(), nullptr);
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.out.find("sqlite.sql"), std::string::npos) << failed.out;
    // The empty suffix is the database itself and the others are the files SQLite may keep beside
    // it. Both refused runs above named this path, so the check covers both.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(other + suffix)) << suffix;
    fs::remove_all(dir);
}

TEST(DemoGenerator, AServerDatabaseTakesItsPasswordFromTheEnvironmentOnlyAndIsNeverReplaced) {
    // Nothing listens on port 1: a run that gets past the options fails to connect.
    const std::string server =
        "--driver mssql --source 127.0.0.1,1 --database ORVANE_DEMO --user sa";
    ::unsetenv("ORVANE_DB_PASSWORD");
    // Without the variable the run must stop at its options, before it tries to connect.
    const DemoRun bare = Demo(server, nullptr);
    EXPECT_NE(bare.status, 0);
    EXPECT_NE(
        bare.out.find("--driver mssql needs the database password in the environment variable "
                      "ORVANE_DB_PASSWORD"),
        std::string::npos)
        << bare.out;
    // A password typed as an option is refused too, and the message must not repeat it.
    const DemoRun typed = Demo(server + " --password Typed-secret", nullptr);
    EXPECT_NE(typed.status, 0);
    EXPECT_NE(typed.out.find("ORVANE_DB_PASSWORD"), std::string::npos) << typed.out;
    EXPECT_EQ(typed.out.find("Typed-secret"), std::string::npos) << typed.out;

    ::setenv("ORVANE_DB_PASSWORD", "Env-secret", 1);
    // The password is now present, so the run gets past the options and fails on the connection.
    // That is why the output must no longer mention the variable, and it must not show the
    // password either.
    const DemoRun unreachable = Demo(server, nullptr);
    const DemoRun forced = Demo(server + " --force", nullptr);
    ::unsetenv("ORVANE_DB_PASSWORD");
    EXPECT_NE(unreachable.status, 0);
    EXPECT_EQ(unreachable.out.find("ORVANE_DB_PASSWORD"), std::string::npos) << unreachable.out;
    EXPECT_EQ(unreachable.out.find("Env-secret"), std::string::npos) << unreachable.out;
    EXPECT_NE(forced.status, 0);
    // Where a file would be replaced by --force, a server database is left alone. The message
    // names the database and the server that the user would have to deal with.
    EXPECT_NE(forced.out.find("drop and recreate the database ORVANE_DEMO on 127.0.0.1,1"),
              std::string::npos)
        << forced.out;
}

TEST(DemoGenerator, TheStockYearsTakeEveryWesternDrugInTurn) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvane_demo_stock_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "site.db").string();
    const DemoRun made = Demo("--db " + db + " --scale 5000", "Stock-pass 1");
    ASSERT_EQ(made.status, 0) << made.out;
    TestDb site(db);
    EXPECT_EQ(site.Value("select count(*) from BaseDrugCode D join DictDrugKind K on K.ID=D.KindID "
                         "where K.Name='西药'"),
              "5000");
    // Two years of days, each a receipt (100 of each), an issue to the pharmacy (20) and the
    // pharmacy's issue (150) of the same forty different drugs.
    for (const char* lines :
         {"WarehouseInItem where Quantity=100", "WarehouseOutItem where Quantity=20",
          "ClinicDrugstoreOutItem where Quantity=150"}) {
        const std::string from = std::string(" from ") + lines;
        // 730 days with 40 lines each make 29,200 lines.
        EXPECT_EQ(site.Value("select count(*)" + from), "29200") << lines;
        EXPECT_EQ(site.Value("select count(distinct MainID)" + from), "730") << lines;
        // The total alone would allow one bill with 39 drugs and another with 41, or a drug
        // repeated within a bill, so each bill is checked for 40 different codes.
        EXPECT_EQ(site.Value("select count(*) from (select MainID" + from +
                             " group by MainID having count(distinct Code)<>40)"),
                  "0")
            << lines;
        // 29,200 lines over 5,000 drugs taken in turn: each drug five or six times.
        EXPECT_EQ(site.Value("select count(*) from (select Code, count(*) N" + from +
                             " group by Code) where N not in (5,6)"),
                  "0")
            << lines;
        // The grouping above does not see a drug that has no line at all; this count does.
        EXPECT_EQ(site.Value("select count(distinct Code)" + from), "5000") << lines;
    }
    // The rotation starts with the first drug code.
    EXPECT_EQ(site.Value("select Code from WarehouseInItem where Quantity=100 order by ID limit 1"),
              "X0001");
    // The day's bills hold the same drugs.
    EXPECT_EQ(
        site.Value("select count(*) from WarehouseIn R join WarehouseInItem I on I.MainID=R.ID "
                   "and I.Quantity=100 where not exists (select 1 from WarehouseOut O join "
                   "WarehouseOutItem J on J.MainID=O.ID and J.Quantity=20 where "
                   "date(O.OutDate)=date(R.InDate) and J.Code=I.Code)"),
        "0");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane::server::schema::test
