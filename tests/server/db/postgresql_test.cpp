// The PostgreSQL backend as a connection, on a real cluster (orvane-test-pg) and a copy of the demo
// site: what goes in comes out (texts, money, dates, bytes, in either code page), result names
// spelt as the other backends spell them, identities, the site's wording of refused keys,
// deadlines, and failures never reported as success.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "protocol/codepage.h"
#include "server/db/database.h"
#include "server/schema/catalog.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using db::DbError;
using db::Param;

class PostgresConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PgTestDatabase::Enabled()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
        server::schema::UseSiteSchema();
        pg_ = std::make_unique<PgTestDatabase>();
        conn_ = db::Connect(PgTestDatabase::Config(pg_->name()));
    }
    std::string Value(const std::string& sql, const std::vector<Param>& params = {}) {
        auto cur = conn_->Open(sql, params);
        return cur->Next() ? cur->Text(0) : "<none>";
    }
    std::unique_ptr<PgTestDatabase> pg_;
    std::unique_ptr<db::Connection> conn_;
};

TEST_F(PostgresConnection, TextsMoneyDatesAndBytesComeBackAsTheyWent) {
    // Texts with quotes, Chinese, a backslash; money to the cent; a date and time.
    const std::string name = "王'小\\明 O''Brien";
    conn_->Execute("insert into Patient(HandleSN,Name,BirthDate) values(?,?,?)",
                   {Param::Str("PG-1"), Param::Str(name), Param::Str("1980-02-29 13:45:07")});
    EXPECT_EQ(Value("select Name from Patient where HandleSN='PG-1'"), name);
    EXPECT_EQ(Value("select BirthDate from Patient where HandleSN='PG-1'"), "1980-02-29 13:45:07");
    // The same text as a literal of the statement (lifted out and bound, or kept).
    EXPECT_EQ(Value("select count(*) from Patient where Name='王''小\\明 O''''Brien'"), "1");
    conn_->Execute("update BaseDrugCode set StoreRate=? where ID=(select min(ID) from BaseDrugCode)",
                   {Param::Str("12345678.91")});
    // Decimals come as the embedded database gives them: no trailing zeros.
    EXPECT_EQ(Value("select StoreRate from BaseDrugCode where ID=(select min(ID) from BaseDrugCode)"), "12345678.91");
    EXPECT_EQ(Value("select cast(0.1 as decimal(18,2))+cast(0.2 as decimal(18,2))"), "0.3");
    EXPECT_EQ(Value("select cast(-2.000 as decimal(18,4)), cast(0 as decimal(18,2)), cast(100 as decimal(18,2))"), "-2");
    EXPECT_EQ(Value("select cast(100 as decimal(18,2))"), "100");

    // Every byte value, in a binary column and in a text column that holds documents.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    conn_->Execute("insert into ControlReport(ReportName,ReportTitle,ReportL) values('pg-bytes','t',?)",
                   {Param::Bytes(bytes)});
    EXPECT_EQ(Value("select ReportL from ControlReport where ReportName='pg-bytes'"), bytes);
    conn_->Execute("insert into EmrInpatient(HandleSN,InpatientSN,Code,Emr) values('pg-doc','Z','1',?)",
                   {Param::Bytes(bytes)});
    auto doc = conn_->Open("select Emr from EmrInpatient where HandleSN='pg-doc'");
    ASSERT_TRUE(doc->Next());
    EXPECT_EQ(doc->Text(0), bytes);
    // A document is a memo to the client, as on the other databases.
    EXPECT_EQ(doc->Columns()[0].type, db::ColumnType::Memo);
}

TEST_F(PostgresConnection, ADatabaseOfChineseTextsInGbkTakesAndGivesGbk) {
    db::Config gbk = PgTestDatabase::Config(pg_->name());
    gbk.charset = "GBK";
    auto c = db::Connect(gbk);
    const std::string utf8 = "张三丰";
    const std::string in_gbk = protocol::FromUtf8(utf8, "GBK");
    ASSERT_NE(in_gbk, utf8);
    c->Execute("insert into Patient(HandleSN,Name) values('PG-GBK',?)", {Param::Str(in_gbk)});
    auto back = c->Open("select Name from Patient where HandleSN='PG-GBK'");
    ASSERT_TRUE(back->Next());
    EXPECT_EQ(back->Text(0), in_gbk);
    // Stored as the characters, whatever the code page that wrote them.
    EXPECT_EQ(Value("select Name from Patient where HandleSN='PG-GBK'"), utf8);
}

TEST_F(PostgresConnection, ResultsAreNamedAsTheStatementAndTheSchemaSpellThem) {
    auto cur = conn_->Open("select top 1 * from BaseUser");
    std::vector<std::string> names;
    for (const auto& c : cur->Columns()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "HandleSN", "Name", "Password", "UserGroupID", "PersonnelID"}));
    auto aliased = conn_->Open("select id, Name as LoginName, 'x' as [MixedCase], count(*) as N from BaseUser group by id, Name");
    names.clear();
    for (const auto& c : aliased->Columns()) names.push_back(c.name);
    // A column named without an alias is called as the schema spells it (as SQLite does).
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "LoginName", "MixedCase", "N"}));
    // Through a derived table and a view, too.
    auto derived = conn_->Open("select * from (select ID as PatientKey, Name from Patient) T where T.patientkey>0");
    EXPECT_EQ(derived->Columns()[0].name, "PatientKey");
    EXPECT_EQ(derived->Columns()[1].name, "Name");
    auto view = conn_->Open("select top 1 * from ViewDicts");
    EXPECT_EQ(view->Columns()[0].name, "ListName");
}

TEST_F(PostgresConnection, AnInsertGivesItsIdentityAndAGivenOneMovesTheNextOnPast) {
    conn_->Execute("insert into DictDepartment(Name) values('pg甲')");
    const std::int64_t first = conn_->LastIdentity();
    EXPECT_GT(first, 0);
    EXPECT_EQ(Value("select @@IDENTITY"), std::to_string(first));
    EXPECT_EQ(Value("select Name from DictDepartment where ID=" + std::to_string(first)), "pg甲");
    // An ID given by the statement: the next one generated comes after it.
    conn_->Execute("insert into DictDepartment(ID,Name) values(?,'pg乙')", {Param::Int(first + 100)});
    conn_->Execute("insert into DictDepartment(Name) values('pg丙')");
    EXPECT_EQ(conn_->LastIdentity(), first + 101);
    // Opened rather than executed, an insert answers no rows and still gives its identity.
    auto opened = conn_->Open("insert into DictDepartment(Name) values('pg丁')");
    EXPECT_TRUE(opened->Columns().empty());
    EXPECT_FALSE(opened->Next());
    EXPECT_EQ(conn_->LastIdentity(), first + 102);
    // An insert that inserts nothing leaves no identity.
    conn_->Execute("insert into DictDepartment(Name) select Name from DictDepartment where 1=0");
    EXPECT_EQ(Value("select isnull(@@IDENTITY, -1)"), "-1");
}

TEST_F(PostgresConnection, RefusedKeysAreWordedAsOnTheOtherDatabases) {
    try {
        conn_->Execute("insert into DictDepartment(Name) select top 1 Name from DictDepartment");
        FAIL() << "a duplicate name was taken";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsConstraint());
        EXPECT_EQ(std::string(e.what()), "违反了 UNIQUE KEY 约束“xak2dictdepartment”。不能在对象“dbo.DictDepartment”中插入重复键。");
    }
    try {
        conn_->Execute("delete from DictUserGroup where ID=(select UserGroupID from BaseUser where ID=1)");
        FAIL() << "a group in use was deleted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsConstraint());
        EXPECT_NE(std::string(e.what()).find("REFERENCE 约束"), std::string::npos) << e.what();
    }
    try {
        conn_->Execute("insert into DictDepartment(Memo) values('no name')");
        FAIL() << "a NULL name was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()), "NOT NULL constraint failed: DictDepartment.Name");
    }
}

TEST_F(PostgresConnection, AFailedStatementFailsItsTransactionAndTheConnectionGoesOn) {
    db::Transaction tx(*conn_);
    conn_->Execute("insert into DictDepartment(Name) values('pg-tx')");
    EXPECT_THROW(conn_->Execute("insert into DictDepartment(Name) values('pg-tx')"), DbError);
    // PostgreSQL would answer COMMIT by rolling back; that is no success.
    EXPECT_THROW(tx.Commit(), DbError);
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(Value("select count(*) from DictDepartment where Name='pg-tx'"), "0");
}

TEST_F(PostgresConnection, AStatementPastItsDeadlineIsCancelled) {
    db::QueryLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    try {
        db::LimitsScope scope(*conn_, limits);
        conn_->Open("select count(*) from BaseFunction a, BaseFunction b, BaseFunction c, BaseFunction d");
        FAIL() << "ran to its end";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Value("select 1"), "1");  // the connection serves on
}

TEST_F(PostgresConnection, TsqlWordsMeanWhatTheyMeanOnSqlServer) {
    struct Case {
        const char* tsql;
        const char* value;
    };
    const Case cases[] = {
        {"select 'a'+'b'+cast(12 as varchar(10))", "ab12"},
        {"select CONVERT(varchar(10), cast('2002-05-01 10:20:30' as datetime), 23)", "2002-05-01"},
        {"select CONVERT(char(19), cast('2002-05-01 10:20:30' as datetime), 120)", "2002-05-01 10:20:30"},
        {"select CONVERT(varchar(10), dateadd(day, 30, '2002-01-31'), 23)", "2002-03-02"},
        {"select CONVERT(varchar(10), dateadd(month, 1, '2002-01-31'), 23)", "2002-02-28"},
        {"select datediff(day, '2002-01-01', '2002-03-01')", "59"},
        {"select cast(12.7 as int)", "12"},
        {"select len('ab  ')", "2"},
        {"select left('abcdef', 2) + right('abcdef', 2) + substring('abcdef', 2, 3)", "abefbcd"},
        {"select charindex('C', 'abcabc', 4)", "6"},
        {"select replicate('ab', 3) + space(2) + '|' + reverse('abc中')", "ababab  |中cba"},
        {"select isnull(NULL, 'x')", "x"},
        {"select case when 'AbC' like 'abc%' then 1 else 0 end", "1"},
        {"select count(*) from Patient where BirthDate >= CONVERT(varchar(10), dateadd(day, -100000, GETDATE()), 23)",
         nullptr},
        {"select dbo.FGetCode('张三abc', 'Py')", "ZSABC"},
        {"select year(cast('2002-05-01' as datetime)) * 100 + month('2002-05-01')", "200205"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tsql);
        std::string got;
        ASSERT_NO_THROW(got = Value(c.tsql));
        if (c.value) EXPECT_EQ(got, c.value);
    }
}

}  // namespace
}  // namespace orvane::test
