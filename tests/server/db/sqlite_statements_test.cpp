// The T-SQL the commands send, run through the translator against a real SQLite database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "server/db/sqlite/functions.h"
#include "tests/server/db/db_test_util.h"

namespace orvane::db::test {
namespace {

// SQLite tables that stand in for the SQL Server schema the commands expect. For each case, the
// fixture below builds them in a new file and adds kSeed. The test then runs the case's setup and
// statement on that one connection and compares the rows, as text, with what SQL Server would
// give. The second suite, TsqlExpressions, needs no tables and evaluates single expressions.
// Column defaults are part of the test data: cases count on a new order having State 0, ParentID
// 0, an empty GroupGuid and an empty EndDate.
constexpr const char* kSchema = R"sql(
CREATE TABLE BaseOffice (ID integer primary key autoincrement, Name varchar(50) not null);
CREATE TABLE DictPersonnelType (ID integer primary key autoincrement, Name varchar(50));
CREATE TABLE DictUserGroup (ID integer primary key autoincrement, Name varchar(50), RightsList varchar(4000));
CREATE TABLE BasePersonnel (ID integer primary key autoincrement, Name varchar(50), PersonnelTypeID int,
  OfficeID int REFERENCES BaseOffice(ID));
CREATE TABLE BaseUser (ID integer primary key autoincrement, Name varchar(50) UNIQUE, Password varchar(100),
  UserGroupid int, PersonnelID int);
CREATE TABLE ControlSn (sntable varchar(50) primary key, SnDate varchar(10), SnSeed int, SnPre varchar(10));
CREATE TABLE EmrInpatient (ID integer primary key autoincrement, HandleSN varchar(20), InpatientSN varchar(20),
  Name varchar(50), Code varchar(20), Author varchar(20), RecordTime datetime, Emr text);
CREATE TABLE ClinicRegister (ID integer primary key autoincrement, HandleSN varchar(20), Name varchar(20),
  SexID int, PersonnelID int, RegisterDate datetime, YbKindID int, RegisterKind varchar(20), OfficeID int,
  DoctorID int, IsYb int default 0);
CREATE TABLE WarehouseIn (ID integer primary key autoincrement, HandleSN varchar(20), WarehouseID int,
  WarehouseKindID int, IsCheck int default 0, CheckID int, IsValidityCheck int default 0, ValidityCheckID int);
CREATE TABLE WarehouseInItem (ID integer primary key autoincrement, MainID int REFERENCES WarehouseIn(ID),
  Code varchar(20), LocationID int, Quantity decimal(18,2));
CREATE TABLE WarehouseOut (ID integer primary key autoincrement, HandleSN varchar(20), OutDate datetime,
  Memo varchar(100), Destination int, Kind varchar(20), WarehouseID int, PersonnelID int, WarehouseKindID int,
  IsCheck int default 0, CheckID int, IsValidityCheck int default 0, ValidityCheckID int);
CREATE TABLE WarehouseOutItem (ID integer primary key autoincrement,
  MainID int not null REFERENCES WarehouseOut(ID), Code varchar(20), LocationID int, Quantity decimal(18,2));
CREATE TABLE WarehouseCheck (ID integer primary key autoincrement, WarehouseID int, IsFinish int default 0);
CREATE TABLE WarehouseValidityCheck (ID integer primary key autoincrement, CheckDate varchar(10),
  WarehouseID int, Code varchar(20), ExpireDate datetime, QuantityIn decimal(18,2), QuantityOut decimal(18,2));
CREATE TABLE CurValidity (WarehouseID int, Code varchar(20), ExpireDate datetime, InQuantity decimal(18,2),
  OutQuantity decimal(18,2));
CREATE VIEW ViewCurWarehouseValidity AS
  SELECT WarehouseID, Code, ExpireDate, InQuantity, OutQuantity FROM CurValidity;
CREATE TABLE DoctorAdviceBook (ID integer primary key autoincrement, InpatientSN varchar(20), KindID int,
  IsParent int default 0, GroupGuid varchar(40) default '', ChargeKind varchar(20), State int default 0,
  IsAudit int default 0, ParentID int default 0, BeginDate varchar(10), EndDate varchar(10) default '',
  PersonnelEnd varchar(20), ProofreadDate varchar(10), Proofreader varchar(20));
CREATE TABLE DoctorAdviceExecute (ID integer primary key autoincrement, DoctorAdviceID int,
  ExecuterID varchar(20), ExecDate varchar(10));
CREATE TABLE ClinicRecipe (ID integer primary key autoincrement, HandleSN varchar(20), ClinicSN varchar(20),
  RecipeKind varchar(20), verno int, IsFinish int default 0, IsCharge int default 0, ChargeID int);
CREATE TABLE DictDrugKind (ID integer primary key autoincrement, Name varchar(50));
CREATE TABLE BaseDrugCode (ID integer primary key autoincrement, Code varchar(20), Enabled int default 1,
  KindID int);
CREATE TABLE DrugStock (Code varchar(20), Stock decimal(18,2));
CREATE VIEW ViewCurDrugstoreStockXyf AS SELECT Code, Stock FROM DrugStock;
CREATE TABLE ClinicDrugstoreCheckItem (ID integer primary key autoincrement, MainID int, Code varchar(20),
  AccountQuantity decimal(18,2), CheckQuantity decimal(18,2));
CREATE TABLE PriceDrug (ID integer primary key autoincrement, KindID int);
CREATE TABLE PriceDrugItem (ID integer primary key autoincrement, MainID int, DrugID int, SellPrice money);
CREATE TABLE CurPrice (DrugID int, SellPrice money);
CREATE VIEW ViewCurPriceDrug AS SELECT DrugID, SellPrice FROM CurPrice;
CREATE TABLE ViewYbInpatient ("住院编号" varchar(20), "医保编码" varchar(20), "单价" decimal(18,2),
  "数量" decimal(18,2), "金额" decimal(18,2));
CREATE TABLE ClinicChargeItem (ID integer primary key autoincrement, MainID int, Code varchar(20), Price money,
  Quantity decimal(18,2));
)sql";

// Seed rows, written as T-SQL through the same path as everything else.
const std::vector<std::string> kSeed = {
    "insert into BaseOffice(Name) values(N'门诊药房')",
    "insert into BaseOffice(Name) values('内科')",
    "insert into DictPersonnelType(Name) values('医生')",
    "insert into DictUserGroup(Name,RightsList) values('管理员','All')",
    "insert into BasePersonnel(Name,PersonnelTypeID,OfficeID) values('张三',NULL,NULL)",
    "insert into BasePersonnel(Name,PersonnelTypeID,OfficeID) values('李四',1,2)",
    "insert into BaseUser(Name,Password,UserGroupid,PersonnelID) values('admin','pw',1,1)",
    "insert into BaseUser(Name,Password,UserGroupid,PersonnelID) values('doc','pw2',1,2)",
    "insert into ControlSn(sntable,SnDate,SnSeed,SnPre) values('EmrInpatient','2000-01-01',7,'ZY')",
    "insert into WarehouseIn(HandleSN,WarehouseID,WarehouseKindID) values('RK1',1,3)",
    "insert into WarehouseIn(HandleSN,WarehouseID,WarehouseKindID) values('RK2',2,3)",
    "insert into WarehouseInItem(MainID,Code,LocationID,Quantity) values(1,'A01',5,10)",
    "insert into WarehouseInItem(MainID,Code,LocationID,Quantity) values(1,'A02',6,20)",
    "insert into WarehouseInItem(MainID,Code,LocationID,Quantity) values(2,'B01',1,1)",
    "insert into WarehouseCheck(WarehouseID,IsFinish) values(1,0)",
    // 1..6: doctor's orders of stays Z1 and Z2
    "insert into DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,BeginDate) "
    "values('Z1',1,'治疗',0,'2025-03-01')",
    "insert into DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,BeginDate) "
    "values('Z1',1,'西药',0,'2025-03-01')",
    "insert into "
    "DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,IsParent,GroupGuid,BeginDate) "
    "values('Z1',2,'西药',1,1,'G1','2025-03-04')",
    "insert into "
    "DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,IsParent,GroupGuid,BeginDate) "
    "values('Z1',2,'西药',1,0,'G1','2025-03-04')",
    "insert into DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,BeginDate,EndDate) "
    "values('Z1',1,'治疗',2,'2025-03-01','2025-03-04')",
    "insert into DoctorAdviceBook(InpatientSN,KindID,ChargeKind,State,BeginDate) "
    "values('Z2',1,'治疗',1,'2025-03-01')",
    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge) "
    "values('CF1','C1','西药',2,1,0)",
    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge) "
    "values('CF2','C1','西药',3,1,0)",
    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge) "
    "values('CF3','C1','西药',NULL,1,0)",
    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge) "
    "values('CF4','C1','西药',5,1,1)",
    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge) "
    "values('CF5','C1','中草药',7,1,0)",
    "insert into DictDrugKind(Name) values('西药')",
    "insert into DictDrugKind(Name) values('中成药')",
    "insert into DictDrugKind(Name) values('中草药')",
    "insert into BaseDrugCode(Code,Enabled,KindID) values('A01',1,1)",
    "insert into BaseDrugCode(Code,Enabled,KindID) values('A02',1,2)",
    "insert into BaseDrugCode(Code,Enabled,KindID) values('A03',1,3)",
    "insert into BaseDrugCode(Code,Enabled,KindID) values('A04',0,1)",
    "insert into DrugStock(Code,Stock) values('A01',5)",
    "insert into PriceDrug(KindID) values(1)",
    "insert into CurPrice(DrugID,SellPrice) values(1,12.5)",
    "insert into ViewYbInpatient(住院编号,医保编码,单价,数量,金额) values('Z1','Y1',10,1,10)",
    "insert into ViewYbInpatient(住院编号,医保编码,单价,数量,金额) values('Z1','Y1',10,-2,-20)",
    "insert into ViewYbInpatient(住院编号,医保编码,单价,数量,金额) values('Z1','Y2',5,1,5)",
};

// Site functions as a schema provides them (dbo.FGetNewSN, dbo.FGetCode).
void FGetNewSN(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Ignores the first argument and joins the other two, so FGetNewSN(0,'BookInpatient','0000')
    // gives SN-BookInpatient-0000. Echoing the arguments lets the case prove that they arrive in
    // the right order. The first piece has to be a std::string, because two plain char pointers
    // can't be added.
    const std::string s = std::string("SN-") +
                          reinterpret_cast<const char*>(sqlite3_value_text(argv[1])) + "-" +
                          reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    // SQLITE_TRANSIENT makes SQLite copy the text before this call returns. That is needed because
    // s is destroyed at the end of the function; SQLITE_STATIC would leave the result pointing at
    // freed memory. The -1 means the length runs up to the terminating zero.
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}
// Adds FGetCode to a single connection through the raw SQLite API, since a function created this
// way exists only on the handle it was created on. It is passed to AddSqliteInitializer, so the
// suite covers that route as well as RegisterSqliteFunction, which FGetNewSN uses.
void RegisterFGetCode(sqlite3* db) {
    // The 2 is the exact argument count; a call with another number of arguments won't resolve to
    // this function. The lambda captures nothing, so it converts to the plain function pointer
    // SQLite wants. The step and final callbacks stay null because this is a scalar function, not
    // an aggregate.
    sqlite3_create_function_v2(
        db, "FGetCode", 2, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            // Puts the second argument first, so FGetCode('张三','Py') gives Py:张三. The swapped
            // order with a colon shows which argument landed where, and the Chinese name shows
            // that UTF-8 text survives the round trip.
            const std::string s =
                std::string(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))) + ":" +
                reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            // Copied by SQLite for the same reason as in FGetNewSN: s does not outlive the lambda.
            sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
        },
        nullptr, nullptr, nullptr);
}

// Gives the text that replaces {today} in expected rows. It has to match the yyyy-mm-dd form that
// CONVERT styles 23 and 121 give in ten characters.
std::string Today() {
    // Keeps the date and cuts the time: 2025-03-04 10:11:12 becomes 2025-03-04.
    return sqlite::LocalNowText().substr(0, 10);
}

// One row of the table-driven test. Each case starts from the same seeded database, so it must
// list in setup whatever else it needs and can't rely on rows another case wrote.
struct StatementCase {
    // Becomes the last part of the gtest name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Sharing the connection matters for the validity cases: @@IDENTITY in the tested statement
    // refers to the insert that setup ran just before.
    std::vector<std::string> setup;  // T-SQL run on the same connection first
    std::string statement;           // the statement under test
    // For a statement that writes, this is the query that reads back its effect. It goes through
    // the translator too, so it may use GETDATE() or CONVERT.
    std::string check;               // "" : the statement is a query compared itself
    // Cells are compared as text, with SQL NULL written as <null>, which keeps it apart from an
    // empty string. Row order counts, so queries that give several rows carry an order by.
    Rows expected;                   // "{today}" stands for the current date
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatementCase. Without it, a failure would print the parameter as raw bytes instead of the case
// name.
void PrintTo(const StatementCase& c, std::ostream* os) {
    *os << c.name;
}

// gtest builds a new fixture object for each case, so each one gets its own folder, file and
// connection. That keeps the autoincrement IDs predictable: the first insert into an empty table
// gets 1 whichever cases ran before.
class SqliteStatements : public ::testing::TestWithParam<StatementCase> {
  protected:
    // Runs once, before the first case's SetUp, so both site functions are registered before a
    // connection is opened. The statements call them as dbo.FGetNewSN and dbo.FGetCode, while the
    // names here have no prefix: SQLite has no schema-qualified function calls, so the translation
    // has to drop the dbo part.
    static void SetUpTestSuite() {
        // The 3 must match the argument count in the statement, including the first argument that
        // the function ignores.
        sqlite::RegisterSqliteFunction("FGetNewSN", 3, FGetNewSN);
        sqlite::AddSqliteInitializer(RegisterFGetCode);
    }
    void SetUp() override {
        conn_ = Connect(SqliteConfig(dir_.File("site.db"), true));
        // One transaction around the schema and all seed rows lets SQLite write to disk once at
        // the commit. Without it, each insert would be a transaction of its own, repeated for each
        // case, and the suite would be much slower.
        Transaction tx(*conn_);
        // The script is SQLite DDL, and its declared types still matter. Varchar columns get text
        // affinity, so max(Code) compares strings; decimal and money columns get numeric affinity,
        // so 5 reads back as 5 and not 5.00. CurValidity, DrugStock and CurPrice hold the rows
        // their views show, which lets cases fill a view by inserting into its table.
        // ViewYbInpatient is itself a plain table, so the seed can insert into it directly.
        conn_->ExecuteScript(kSchema);
        // The order of kSeed is significant. IDs come from autoincrement, and later rows and cases
        // refer to them by number: WarehouseInItem rows with MainID 1 belong to RK1 because RK1 is
        // inserted first. Inserting a row in the middle of a table's seeds shifts the IDs after it
        // and breaks those references, so add new rows after the existing ones of the same table,
        // and check the cases that count or list that table.
        for (const auto& s : kSeed) conn_->Execute(s);
        tx.Commit();
    }
    // Declared before conn_ on purpose: members are destroyed in reverse order, so the connection
    // goes first and the folder that holds its database file goes after it.
    TempFolder dir_;
    std::unique_ptr<Connection> conn_;
};

TEST_P(SqliteStatements, GivesTheRowsSqlServerWould) {
    const StatementCase& c = GetParam();
    // Setup runs after the seed and outside its transaction, in list order. Order matters in cases
    // such as DAExecEndsTemporaryGroup, where kLinkGroups must come before kUnlinked.
    for (const auto& s : c.setup) conn_->Execute(s);
    Rows got;
    // An empty check marks the statement as a query, so its own rows are the result. Otherwise the
    // statement is executed for its effect, and the check query supplies the rows to compare.
    if (c.check.empty()) {
        got = Query(*conn_, c.statement);
    } else {
        conn_->Execute(c.statement);
        got = Query(*conn_, c.check);
    }
    // A copy, because GetParam returns a const reference and the placeholders are replaced in
    // place.
    Rows expected = c.expected;
    // Replaces the marker inside a cell, not just whole cells, so {today} 00:00:00 in GetDBDate
    // works. The braces are escaped because a regular expression would otherwise read them as a
    // repeat count.
    for (auto& row : expected)
        for (auto& v : row) v = std::regex_replace(v, std::regex("\\{today\\}"), Today());
    // Adds the T-SQL to the failure message, since the case name alone doesn't show what was
    // translated.
    EXPECT_EQ(got, expected) << c.statement;
}

// Records an execution for each active order that has none yet on that date. The left join plus
// isnull(E.ExecDate,'null')='null' keeps just the orders without a row for 2025-03-04. Of the
// listed orders 1, 3 and 5, order 1 drops out with State 0; order 3 passes with an empty EndDate
// and order 5 because it ends that same day. Order 4 is not listed, and its ParentID is still 0.
// DAExecInsertsOnce runs this twice: the second run finds both rows and adds nothing, so two rows
// remain.
const std::string kDaExec1 =
    "insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) select "
    "DA.ID,'E1','2025-03-04' "
    "from DoctorAdviceBook DA left join (select * from DoctorAdviceExecute where "
    "ExecDate='2025-03-04') E on "
    "E.DoctorAdviceID=DA.ID where DA.State>0 and DA.State<3 and DA.InpatientSN='Z1' and "
    "DA.BeginDate<='2025-03-04' and (DA.EndDate>='2025-03-04' or DA.EndDate='') and "
    "isnull(E.ExecDate,'null')='null' and (DA.ID in (1,3,5) or DA.ParentID in (1,3,5))";
// Points each member of a group at the group's parent order. B holds order 3 with G1, so orders 3
// and 4 get ParentID 3, the parent pointing at itself. The test on GroupGuid<>'' stops a parent
// without a group from claiming all ungrouped orders. The target table appears again as A: plain
// SQLite would treat A as a separate copy and update rows that don't match, so the expected zeros
// for orders 1, 2, 5 and 6 prove the two are tied together.
const std::string kLinkGroups =
    "update DoctorAdviceBook set ParentID=B.ParentID from DoctorAdviceBook A inner join ( select "
    "GroupGuid,ID as "
    "ParentID from DoctorAdviceBook where IsParent=1 and GroupGuid<>'' ) B on "
    "A.GroupGuid=B.GroupGuid where "
    "A.ParentID=0";
// Must run after kLinkGroups. Run first, it would turn each ParentID of 0 into NULL, and the
// A.ParentID=0 condition there would then match nothing.
const std::string kUnlinked = "Update DoctorAdviceBook Set ParentID=null Where ParentID=0 ";
// Takes a dated snapshot of the validity view, one new row per view row. The last ID it generates
// is what kValidity2 reads through @@IDENTITY, so no other insert may come between the two.
const std::string kValidity1 =
    "insert into "
    "WarehouseValidityCheck(CheckDate,WarehouseID,Code,ExpireDate,QuantityIn,QuantityOut) select "
    "CONVERT(varchar(100),GETDATE(),23),WarehouseID,Code,ExpireDate,InQuantity,OutQuantity from "
    "ViewCurWarehouseValidity Order by WarehouseID,Code,ExpireDate ";
// Stamps the unstamped receipts with the last snapshot ID. Two view rows create IDs 1 and 2, so
// both receipts get 2. With an empty view the snapshot inserts nothing and @@IDENTITY has to count
// as NULL, which makes the last condition false. The empty case first adds a fourth DictDrugKind
// row to prove this: SQLite's own last_insert_rowid would still report 4 and stamp both receipts.
const std::string kValidity2 =
    "update WarehouseIn set IsValidityCheck=1,ValidityCheckID=@@IDENTITY Where IsValidityCheck=0 "
    "and "
    "isnull(@@IDENTITY,0)<>0";
// With no matching code, max gives NULL and the first branch joins '12' and '1101' into 121101.
// Otherwise the highest code plus one is used: in EmrNewCodeNext, 131105 fails the '12%' pattern
// and 121109 belongs to stay Z2, so 121101 leads to 121102. The same + sign must therefore join
// two texts in one branch and add numbers in the other.
const std::string kNewCode =
    "select case when isnull(max(Code),'null')='null' then substring('1203',1,2)+'1101' else "
    "max(Code)+1 end as "
    "NewCode from EmrInpatient where InpatientSN='Z1' and Code like substring('1203',1,2)+'%'";

// Some results follow from the seed. RecipeVerNo is 2+3 plus NULL counted as 0; CF4 is charged and
// CF5 is another kind. CheckInpatientOut finds one bad group, as Y1 sums to quantity -1 and amount
// -10. PriceDrugInit takes kind 1, so drugs 1 and 4, and drug 4 has no price and falls back to
// 99999. In BracketNamesAndConcat, O.ID+'1' is 2 because an int column makes + add.
// ValidityWarningDateadd compares with 2025-04-30, as April has no 31st, so 2025-05-01 stays out.
INSTANTIATE_TEST_SUITE_P(
    Commands, SqliteStatements,
    ::testing::Values(
        StatementCase{
            "Login",
            {},
            "SELECT U.Name as LoginName,UG.RightsList as Rights,P.Name as "
            "TrueName,isnull(PT.Name,'') as "
            "PersonnelType,isnull(O.Name,'') as Office,U.PersonnelID FROM BaseUser U INNER JOIN "
            "DictUserGroup UG ON UG.ID=U.UserGroupid INNER JOIN BasePersonnel P On "
            "P.ID=U.PersonnelID "
            "LEFT JOIN DictPersonnelType PT On PT.ID=P.PersonnelTypeID LEFT JOIN BaseOffice O On "
            "O.ID=P.OfficeID WHERE U.ID='1' and U.Password='pw'",
            "",
            {{"admin", "All", "张三", "", "", "1"}}},
        StatementCase{"LoginWithTypeAndOffice",
                      {},
                      "SELECT U.Name as LoginName,isnull(PT.Name,'') as "
                      "PersonnelType,isnull(O.Name,'') as Office "
                      "FROM BaseUser U INNER JOIN BasePersonnel P On P.ID=U.PersonnelID LEFT JOIN "
                      "DictPersonnelType "
                      "PT On PT.ID=P.PersonnelTypeID LEFT JOIN BaseOffice O On O.ID=P.OfficeID "
                      "WHERE U.ID='2' and "
                      "U.Password='pw2'",
                      "",
                      {{"doc", "医生", "内科"}}},
        StatementCase{"LoginWrongPassword",
                      {},
                      "SELECT U.Name FROM BaseUser U WHERE U.ID='1' and U.Password='pw2'",
                      "",
                      {}},
        StatementCase{"CorPwd",
                      {},
                      "update BaseUser set Password='n''ew' where Name='admin'",
                      "select Password from BaseUser where Name='admin' and Password='n''ew'",
                      {{"n'ew"}}},
        StatementCase{"GetDBDate",
                      {},
                      "select cast(CONVERT(varchar(100), GETDATE(), 23) as datetime) as DBDate",
                      "",
                      {{"{today} 00:00:00"}}},
        StatementCase{"MakeSNRead",
                      {},
                      "select CONVERT(char(10), GETDATE(), 121) as DbDate,SnDate,SnSeed,SnPre from "
                      "ControlSn where "
                      "sntable='EmrInpatient'",
                      "",
                      {{"{today}", "2000-01-01", "7", "ZY"}}},
        StatementCase{
            "MakeSNWrite",
            {},
            "update ControlSn set SnDate='2025-03-04',SnSeed=8 where sntable='EmrInpatient'",
            "select SnDate,SnSeed from ControlSn",
            {{"2025-03-04", "8"}}},
        StatementCase{"FGetNewSN",
                      {},
                      "select dbo.FGetNewSN(0,'BookInpatient','0000') as NewSN",
                      "",
                      {{"SN-BookInpatient-0000"}}},
        StatementCase{"EmrNewCodeFirst", {}, kNewCode, "", {{"121101"}}},
        StatementCase{"EmrNewCodeNext",
                      {"insert into EmrInpatient(InpatientSN,Code) values('Z1','121101')",
                       "insert into EmrInpatient(InpatientSN,Code) values('Z1','131105')",
                       "insert into EmrInpatient(InpatientSN,Code) values('Z2','121109')"},
                      kNewCode,
                      "",
                      {{"121102"}}},
        StatementCase{
            "EmrInsert",
            {},
            "insert into EmrInpatient (HandleSN,InpatientSN,Name,Code,Author,RecordTime) values "
            "('SN1','Z1',"
            "'病程','121101','王医生',CONVERT(char(19), GETDATE(), 120))",
            "select "
            "HandleSN,Name,length(RecordTime),substring(RecordTime,1,10)=CONVERT(varchar(10),"
            "GETDATE(),23) from EmrInpatient",
            {{"SN1", "病程", "19", "1"}}},
        StatementCase{
            "RecipeGH",
            {},
            "insert into ClinicRegister (HandleSN,Name,SexID,PersonnelID,RegisterDate,YbKindID,"
            "RegisterKind) values ('GH1','王五','1','2','2025-03-04',2,'免挂号')",
            "select HandleSN,Name,SexID,RegisterDate,YbKindID,RegisterKind from ClinicRegister",
            {{"GH1", "王五", "1", "2025-03-04", "2", "免挂号"}}},
        StatementCase{"BuyToOutHeader",
                      {},
                      "insert into WarehouseOut "
                      "(HandleSN,OutDate,Memo,Destination,Kind,WarehouseID,PersonnelID,"
                      "WarehouseKindID) select "
                      "'CK1','2025-03-04','采购入库单RK1整单出库','2','内部出库',WarehouseID,"
                      "'1',WarehouseKindID from WarehouseIn where HandleSN='RK1'",
                      "select HandleSN,Memo,Kind,WarehouseID,WarehouseKindID from WarehouseOut",
                      {{"CK1", "采购入库单RK1整单出库", "内部出库", "1", "3"}}},
        StatementCase{
            "GetStringsEmr",
            {"insert into EmrInpatient(InpatientSN,Code,Emr) values('Z1','121101','<doc/>')"},
            "select Emr from EmrInpatient Where InpatientSN='Z1' and Code='121101'",
            "",
            {{"<doc/>"}}},
        StatementCase{"ChineseCode", {}, "select dbo.FGetCode('张三','Py')", "", {{"Py:张三"}}},
        StatementCase{
            "RecipeVerNo",
            {},
            "select isnull(sum(isnull(verno,0)),0) from ClinicRecipe where ClinicSN='C1' and "
            "RecipeKind='西药' and IsFinish=1 and IsCharge=0 ",
            "",
            {{"5"}}},
        StatementCase{"CheckInpatientOut",
                      {},
                      "select count(0) as ErrCount from (select 住院编号,医保编码,单价,sum(数量) "
                      "as 数量,sum(金额) as "
                      "金额 from ViewYbInpatient where 住院编号='Z1' group by "
                      "住院编号,医保编码,单价 ) T where "
                      "单价<0 or 数量<0 or 金额<0 ",
                      "",
                      {{"1"}}},
        StatementCase{
            "IsWarehouseChecking",
            {},
            "select case when count(0)>0 then 1 when count(0)=0 then 0 end as IsChecking from "
            "WarehouseCheck where IsFinish=0 and WarehouseID=1",
            "",
            {{"1"}}},
        StatementCase{
            "IsWarehouseNotChecking",
            {},
            "select case when count(0)>0 then 1 when count(0)=0 then 0 end as IsChecking from "
            "WarehouseCheck where IsFinish=0 and WarehouseID=2",
            "",
            {{"0"}}},
        StatementCase{
            "DAProofread",
            {},
            "update DoctorAdviceBook set State=1,ProofreadDate=CONVERT(char(10), GETDATE(), 121),"
            "Proofreader='P1',IsAudit=1 where ChargeKind not in ('西药','中草药','中成药') and "
            "State=0 and "
            "InpatientSN='Z1' and (ID in (1,2) or ParentID in (1,2))",
            "select ID,State,IsAudit,Proofreader,ProofreadDate=CONVERT(varchar(10),GETDATE(),23) "
            "from "
            "DoctorAdviceBook where ID in (1,2) order by ID",
            {{"1", "1", "1", "P1", "1"}, {"2", "0", "0", "<null>", "<null>"}}},
        StatementCase{"DAEndAll",
                      {},
                      "update DoctorAdviceBook set "
                      "State=3,PersonnelEnd='P2',EndDate=CONVERT(char(10),getdate(),23) "
                      "where State>0 and State<3 and InpatientSn='Z1'",
                      "select ID from DoctorAdviceBook where State=3 and "
                      "EndDate=CONVERT(varchar(10),GETDATE(),23) "
                      "order by ID",
                      {{"3"}, {"4"}, {"5"}}},
        StatementCase{"DAExecInsertsOnce",
                      {kDaExec1},
                      kDaExec1,
                      "select DoctorAdviceID,ExecuterID,ExecDate from DoctorAdviceExecute order by "
                      "DoctorAdviceID",
                      {{"3", "E1", "2025-03-04"}, {"5", "E1", "2025-03-04"}}},
        StatementCase{"LinkGroups",
                      {},
                      kLinkGroups,
                      "select ID,ParentID from DoctorAdviceBook order by ID",
                      {{"1", "0"}, {"2", "0"}, {"3", "3"}, {"4", "3"}, {"5", "0"}, {"6", "0"}}},
        StatementCase{"UnlinkedToNull",
                      {kLinkGroups},
                      kUnlinked,
                      "select ID,ParentID from DoctorAdviceBook where ID<5 order by ID",
                      {{"1", "<null>"}, {"2", "<null>"}, {"3", "3"}, {"4", "3"}}},
        StatementCase{
            "DAExecEndsTemporaryGroup",
            {kLinkGroups, kUnlinked},
            "update DoctorAdviceBook set State=3,EndDate='2025-03-04' Where State>0 and State<3 "
            "and "
            "InpatientSN='Z1' and BeginDate<='2025-03-04' and KindID=2 and (ID in (3) or ParentID "
            "in (3)) ",
            "select ID,State,EndDate from DoctorAdviceBook where ID in (1,3,4) order by ID",
            {{"1", "0", ""}, {"3", "3", "2025-03-04"}, {"4", "3", "2025-03-04"}}},
        StatementCase{"WarehouseCheckStamp",
                      {},
                      "update WarehouseIn set IsCheck=1,CheckID=1 from WarehouseIn M inner join "
                      "WarehouseCheck Ck on "
                      "Ck.WarehouseID=M.WarehouseID Where M.IsCheck=0 and Ck.ID=1",
                      "select ID,IsCheck,CheckID from WarehouseIn order by ID",
                      {{"1", "1", "1"}, {"2", "0", "<null>"}}},
        StatementCase{"ValidityStampsLastIdentity",
                      {"insert into CurValidity values(1,'A01','2026-01-01',10,2)",
                       "insert into CurValidity values(2,'A02','2026-02-01',5,0)", kValidity1},
                      kValidity2,
                      "select ID,IsValidityCheck,ValidityCheckID from WarehouseIn order by ID",
                      {{"1", "1", "2"}, {"2", "1", "2"}}},
        StatementCase{"ValiditySnapshotEmptyStampsNothing",
                      {"insert into DictDrugKind(Name) values('其他')", kValidity1},
                      kValidity2,
                      "select ID,IsValidityCheck,ValidityCheckID from WarehouseIn order by ID",
                      {{"1", "0", "<null>"}, {"2", "0", "<null>"}}},
        StatementCase{
            "DrugstoreCheckXyf",
            {},
            "insert into ClinicDrugstoreCheckItem(MainID,Code,AccountQuantity,CheckQuantity) "
            "select 7,"
            "C.Code,isnull(S.Stock,0),isnull(S.Stock,0) from BaseDrugCode C Left join "
            "ViewCurDrugstoreStockXyf S on C.Code=S.Code where C.Enabled=1 and C.KindID in (select "
            "top "
            "100 ID from DictDrugKind where Name in ('西药','中成药')) Order by C.Code ",
            "select MainID,Code,AccountQuantity,CheckQuantity from ClinicDrugstoreCheckItem order "
            "by Code",
            {{"7", "A01", "5", "5"}, {"7", "A02", "0", "0"}}},
        StatementCase{"PriceDrugInit",
                      {},
                      "insert into PriceDrugItem(MainID,DrugID,SellPrice) select "
                      "1,C.ID,isnull(P.SellPrice,99999) "
                      "from BaseDrugCode C Left join ViewCurPriceDrug P on C.ID=P.DrugID where "
                      "C.kindid=(select "
                      "kindid from PriceDrug where id=1)Order by ID Desc ",
                      "select DrugID,SellPrice from PriceDrugItem order by DrugID",
                      {{"1", "12.5"}, {"4", "99999"}}},
        StatementCase{
            "UpdateRsColumnList",
            {"insert into ClinicChargeItem(MainID,Code,Price,Quantity) values(3,'A01',2.5,4)"},
            "Select MainID,Code \"编码\",Price \"价格\",Quantity \"数量\" from ClinicChargeItem "
            "Where ID='1'",
            "",
            {{"3", "A01", "2.5", "4"}}},
        StatementCase{"TopWithOrder",
                      {},
                      "select top 2 Code from BaseDrugCode order by Code desc",
                      "",
                      {{"A04"}, {"A03"}}},
        StatementCase{"TopHundredPercent",
                      {},
                      "select top 100 percent Code from BaseDrugCode where KindID=1 order by Code",
                      "",
                      {{"A01"}, {"A04"}}},
        StatementCase{"BracketNamesAndConcat",
                      {},
                      "select [Name]+'('+HandleSN+')', O.ID+'1', N'门诊'+'药房' from [BaseOffice] "
                      "O, WarehouseIn W "
                      "where O.[ID]=1 and W.ID=1",
                      "",
                      {{"门诊药房(RK1)", "2", "门诊药房"}}},
        StatementCase{"DeleteWithoutFrom",
                      {},
                      "delete WarehouseInItem where MainID=2",
                      "select count(*) from WarehouseInItem",
                      {{"2"}}},
        StatementCase{"ValidityWarningDateadd",
                      {"insert into CurValidity values(1,'A01','2025-04-29',1,0)",
                       "insert into CurValidity values(1,'A02','2025-05-01',1,0)"},
                      "select Code from ViewCurWarehouseValidity where WarehouseID=1 and "
                      "ExpireDate<dateadd(month,3,'2025-01-31') order by Code",
                      "",
                      {{"A01"}}}),
    [](const ::testing::TestParamInfo<StatementCase>& info) {
        // Without this, gtest would number the cases, and adding one in the middle would rename
        // those after it. With it, a single case can be picked by name in a test filter.
        return std::string(info.param.name);
    });

// Single expressions: "select <expression>" gives the text T-SQL would.
class TsqlExpressions : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
  protected:
    // Opens an empty database with no schema or seed, since the expressions use only literals and
    // built-in functions. The site functions are not registered by this suite, so an expression
    // here shouldn't depend on them.
    void SetUp() override { conn_ = Connect(SqliteConfig(dir_.File("e.db"), true)); }
    // Comes before conn_ for the same reason as in SqliteStatements: the connection must be gone
    // before its folder.
    TempFolder dir_;
    std::unique_ptr<Connection> conn_;
};

// Expects exactly one row with one cell, so an expression must give a single value. Numbers are
// compared by their text form too: 43 passes where 43.0 would not.
TEST_P(TsqlExpressions, Evaluate) {
    const auto& [expr, expected] = GetParam();
    EXPECT_EQ(Query(*conn_, std::string("select ") + expr), (Rows{{expected}})) << expr;
}

INSTANTIATE_TEST_SUITE_P(
    Functions, TsqlExpressions,
    ::testing::Values(
        std::pair{"'a'+'b'", "ab"}, std::pair{"N'中'+N'文'", "中文"}, std::pair{"'5'+1", "6"},
        std::pair{"'5'+'1'", "51"}, std::pair{"1+2*3", "7"}, std::pair{"'x'+NULL", "<null>"},
        std::pair{"isnull(NULL,'x')", "x"}, std::pair{"len('abc  ')", "3"},
        std::pair{"substring('abcdef',2,3)", "bcd"}, std::pair{"left('中文字',2)", "中文"},
        std::pair{"right('abcdef',2)", "ef"}, std::pair{"charindex('C','abcd')", "3"},
        std::pair{"charindex('z','abc')", "0"}, std::pair{"charindex('b','abcb',3)", "4"},
        std::pair{"replicate('ab',3)", "ababab"}, std::pair{"space(2)+'|'", "  |"},
        std::pair{"reverse('abc中')", "中cba"}, std::pair{"replicate('x',-1)", "<null>"},
        std::pair{"CONVERT(varchar(10),'2025-03-04 10:11:12',23)", "2025-03-04"},
        std::pair{"CONVERT(varchar(19),'2025-03-04 10:11:12.345',120)", "2025-03-04 10:11:12"},
        std::pair{"CONVERT(varchar(23),'2025-03-04 10:11:12.345',121)", "2025-03-04 10:11:12.345"},
        std::pair{"CONVERT(char(10),'2025-03-04 10:11:12',121)", "2025-03-04"},
        std::pair{"CONVERT(varchar(8),'2025-03-04',112)", "20250304"},
        std::pair{"CONVERT(char(5),'ab')+'|'", "ab   |"}, std::pair{"CONVERT(int,'42')+1", "43"},
        std::pair{"CONVERT(decimal(18,2),'3.14159')", "3.14"},
        std::pair{"cast('2025-03-04' as datetime)", "2025-03-04 00:00:00"},
        std::pair{"cast('2025-03-04 10:11:12.5' as datetime)", "2025-03-04 10:11:12"},
        std::pair{"cast(12.7 as int)", "12"}, std::pair{"cast(5 as varchar(10))+'x'", "5x"},
        std::pair{"dateadd(month,1,'2025-01-31')", "2025-02-28"},
        std::pair{"dateadd(day,1,'2024-12-31')", "2025-01-01"},
        std::pair{"dateadd(dd,-1,'2024-03-01')", "2024-02-29"},
        std::pair{"dateadd(hh,2,'2025-01-01 23:00:00')", "2025-01-02 01:00:00"},
        std::pair{"dateadd(yy,1,'2024-02-29')", "2025-02-28"},
        std::pair{"dateadd(mi,90,'2025-01-01')", "2025-01-01 01:30:00"},
        std::pair{"datediff(day,'2025-01-01 23:59','2025-01-02 00:01')", "1"},
        std::pair{"datediff(month,'2025-01-31','2025-02-01')", "1"},
        std::pair{"datediff(yyyy,'2024-12-31','2025-01-01')", "1"},
        std::pair{"datediff(mi,'2025-01-01 10:00','2025-01-01 11:30')", "90"},
        std::pair{"datediff(week,'2025-03-01','2025-03-02')", "1"},
        std::pair{"datepart(weekday,'2025-03-02')", "1"},
        std::pair{"year('2025-03-04')*100+month('2025-03-04')", "202503"},
        std::pair{"case when 1=1 then 'a'+'b' else 'c' end", "ab"},
        std::pair{"length(getdate())", "19"}));

}  // namespace
}  // namespace orvane::db::test
