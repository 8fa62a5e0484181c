// The SQLite backend as a connection: types, parameters, transactions, errors, identity, backup.

#include "server/db/sqlite/sqlite_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <fstream>
#include <optional>
#include <thread>

#include "server/db/translator.h"
#include "tests/server/db/db_test_util.h"

namespace orvane::db::test {
namespace {

// One schema serves the fixture and the backup test. Name being unique and not null, and
// Detail.MainID referencing Master, give the constraint tests something to violate; Types holds
// one column for each declared type under test. IDs count from 1 in a fresh file, so tests may
// write MainID 1 for the first master row.
constexpr const char* kSchema = R"sql(
CREATE TABLE Master (ID integer primary key autoincrement, Name varchar(20) not null unique);
CREATE TABLE Detail (ID integer primary key autoincrement, MainID int not null REFERENCES Master(ID),
  Qty decimal(18,2));
CREATE TABLE Types (a varchar(20), b text, c int, d bit, e decimal(10,2), f float, g datetime, h image,
  i ntext, j date, k char(4));
)sql";

// Gives each test a new database file with the schema loaded. The order of the members matters:
// they are destroyed in reverse, so conn_ is released before dir_, the folder its file lies in.
class SqliteConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("t.db");
        // The true lets Connect create the file; without it a missing database is a Connect error,
        // as MissingOrInvalidDatabaseIsAConnectError checks.
        conn_ = Connect(SqliteConfig(path_, true));
        conn_->ExecuteScript(kSchema);
    }
    // Takes the connection as an argument so that a test can count through a second one and see
    // what that one sees. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    std::int64_t Count(Connection& c, const std::string& table) {
        auto cur = c.Open("select count(*) from " + table);
        EXPECT_TRUE(cur->Next());
        return cur->Int(0);
    }
    TempFolder dir_;
    std::string path_;
    std::unique_ptr<Connection> conn_;
};

TEST_F(SqliteConnectionTest, ColumnTypesComeFromDeclarationsHintsAndValues) {
    // The values follow the columns a to k. The blob is built with an explicit length because a
    // plain literal would end at its zero byte.
    conn_->Execute("insert into Types values(?,?,?,?,?,?,?,?,?,?,?)",
                   {Param::Str("文本"), Param::Str("memo"), Param::Int(42), Param::Int(1),
                    Param::Real(3.5), Param::Real(0.25), Param::Str("2025-03-04 10:11:12.345"),
                    Param::Bytes(std::string("a\0b", 3)), Param::Str("long"),
                    Param::Str("2025-03-04"), Param::Str("ab")});
    auto cur = conn_->Open("select * from Types");
    // Pairs of type and size in column order. A size is reported for varchar and char alone, from
    // the declared length (20 and 4); text, ntext, decimal and the rest give 0. A date column
    // counts as DateTime, like datetime.
    const std::vector<std::pair<ColumnType, int>> expected = {
        {ColumnType::Text, 20},    {ColumnType::Memo, 0},    {ColumnType::Integer, 0},
        {ColumnType::Bool, 0},     {ColumnType::Decimal, 0}, {ColumnType::Float, 0},
        {ColumnType::DateTime, 0}, {ColumnType::Blob, 0},    {ColumnType::Memo, 0},
        {ColumnType::DateTime, 0}, {ColumnType::Text, 4}};
    ASSERT_EQ(cur->Columns().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cur->Columns()[i].type, expected[i].first) << cur->Columns()[i].name;
        EXPECT_EQ(cur->Columns()[i].size, expected[i].second) << cur->Columns()[i].name;
    }
    EXPECT_EQ(cur->Columns()[0].name, "a");
    ASSERT_TRUE(cur->Next());
    EXPECT_EQ(cur->RowNumber(), 1);
    EXPECT_EQ(cur->Text(0), "文本");
    EXPECT_EQ(cur->Int(2), 42);
    // The declared scale of 2 does not pad the text: 3.5 comes back as "3.5", not "3.50".
    EXPECT_EQ(cur->Text(4), "3.5");
    EXPECT_DOUBLE_EQ(cur->Float(5), 0.25);
    EXPECT_EQ(cur->Text(6), "2025-03-04 10:11:12");  // milliseconds cut
    EXPECT_EQ(cur->Text(7), std::string("a\0b", 3));
    // The column's type is DateTime, yet a value stored without a time comes back without one.
    // Compare the cast to datetime further down, which adds 00:00:00.
    EXPECT_EQ(cur->Text(9), "2025-03-04");
    EXPECT_FALSE(cur->Next());

    // Expressions: the translator's hints, otherwise the first row's storage class.
    cur = conn_->Open(
        "select count(*) as N, 1.5 as F, 'x' as T, CONVERT(varchar(7), g, 23) as D, getdate() as "
        "Now, "
        "cast('2025-01-02' as datetime) as Dt, NULL as Blank from Types");
    // One entry for each result column. D takes its size 7 from the varchar(7) in CONVERT, while
    // the plain literal T has size 0. Blank is NULL, has nothing to take a type from, and falls
    // back to Text.
    const std::vector<std::pair<ColumnType, int>> exprs = {
        {ColumnType::Integer, 0}, {ColumnType::Float, 0},    {ColumnType::Text, 0},
        {ColumnType::Text, 7},    {ColumnType::DateTime, 0}, {ColumnType::DateTime, 0},
        {ColumnType::Text, 0}};
    for (std::size_t i = 0; i < exprs.size(); ++i) {
        EXPECT_EQ(cur->Columns()[i].type, exprs[i].first) << cur->Columns()[i].name;
        EXPECT_EQ(cur->Columns()[i].size, exprs[i].second) << cur->Columns()[i].name;
    }
    ASSERT_TRUE(cur->Next());
    // Style 23 writes 2025-03-04, and varchar(7) cuts that to its first seven characters.
    EXPECT_EQ(cur->Text(3), "2025-03");
    EXPECT_TRUE(cur->IsNull(6));
    // A NULL reads as empty text, so a caller who must tell the two apart has to ask IsNull.
    EXPECT_EQ(cur->Text(6), "");
    EXPECT_EQ(cur->Text(5), "2025-01-02 00:00:00");
}

TEST_F(SqliteConnectionTest, EmptyResultStillNamesItsColumns) {
    // With no row there is no value to judge a type by, so type and size must come from the
    // declaration of Name, even behind an alias.
    auto cur = conn_->Open("select ID, Name as 名称 from Master where 1=0");
    ASSERT_EQ(cur->Columns().size(), 2u);
    EXPECT_EQ(cur->Columns()[1].name, "名称");
    EXPECT_EQ(cur->Columns()[1].type, ColumnType::Text);
    EXPECT_EQ(cur->Columns()[1].size, 20);
    EXPECT_FALSE(cur->Next());
    // RowNumber is 1 after the first successful Next and stays 0 when no row was read.
    EXPECT_EQ(cur->RowNumber(), 0);
}

TEST_F(SqliteConnectionTest, ParametersBindEveryKindAndMustMatchInNumber) {
    // The quote travels inside the bound value and needs no doubling, both when it is stored and
    // when it is compared.
    EXPECT_EQ(conn_->Execute("insert into Master(Name) values(?)", {Param::Str("a'b")}), 1);
    EXPECT_EQ(Query(*conn_, "select Name from Master where Name=?", {Param::Str("a'b")}),
              (Rows{{"a'b"}}));
    // Too few and too many parameters are both refused. SQLite itself reads an unbound parameter
    // as NULL, so a missing value could otherwise pass unnoticed in a column that allows NULL.
    EXPECT_THROW(conn_->Execute("insert into Master(Name) values(?)", {}), DbError);
    EXPECT_THROW(
        conn_->Execute("insert into Master(Name) values(?)", {Param::Str("x"), Param::Int(1)}),
        DbError);
    EXPECT_EQ(Count(*conn_, "Master"), 1);
}

TEST_F(SqliteConnectionTest, ExecuteReportsChangedRows) {
    conn_->Execute("insert into Master(Name) values('a')");
    conn_->Execute("insert into Master(Name) values('b')");
    // The + between texts is T-SQL concatenation; SQLite's own + would add them as numbers. The
    // result is the number of rows changed, here both.
    EXPECT_EQ(conn_->Execute("update Master set Name=Name+'x'"), 2);
    EXPECT_EQ(conn_->Execute("update Master set Name='z' where 1=0"), 0);
    // The table holds two rows, but a select changes none, so Execute answers 0 rather than the
    // number of rows found.
    EXPECT_EQ(conn_->Execute("select * from Master"), 0);
    EXPECT_EQ(Query(*conn_, "select Name from Master order by ID"), (Rows{{"ax"}, {"bx"}}));
}

TEST_F(SqliteConnectionTest, TransactionsCommitAndRollBack) {
    EXPECT_FALSE(conn_->InTransaction());
    conn_->BeginWrite();
    EXPECT_TRUE(conn_->InTransaction());
    conn_->Execute("insert into Master(Name) values('gone')");
    conn_->Rollback();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(Count(*conn_, "Master"), 0);

    try {
        // The exception leaves the block before any Commit, so the destructor of tx has to roll
        // back while the stack unwinds. Both the open transaction and its row must be gone
        // afterwards.
        Transaction tx(*conn_);
        conn_->Execute("insert into Master(Name) values('also gone')");
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(Count(*conn_, "Master"), 0);

    {
        Transaction tx(*conn_, false);
        conn_->Execute("insert into Master(Name) values('kept')");
        tx.Commit();
    }
    // Read through a second connection, which sees committed data alone; conn_ would see its own
    // row even if the commit had not happened.
    auto other = Connect(SqliteConfig(path_));
    EXPECT_EQ(Query(*other, "select Name from Master"), (Rows{{"kept"}}));
    conn_->Begin();
    EXPECT_THROW(conn_->Begin(), DbError);  // no nesting
    conn_->Rollback();
    EXPECT_THROW(conn_->Commit(), DbError);  // nothing to commit
    EXPECT_NO_THROW(conn_->Rollback());      // nothing to roll back: harmless
}

TEST_F(SqliteConnectionTest, BeginWriteTakesTheWriteLockAtOnce) {
    Config cfg = SqliteConfig(path_);
    // A short timeout, so that the refusal expected below comes after about 50 ms.
    cfg.busy_timeout_ms = 50;
    auto second = Connect(cfg);
    conn_->BeginWrite();
    conn_->Execute("insert into Master(Name) values('first')");
    // The lock is asked for by BeginWrite itself, so the second writer learns of the conflict here
    // and not at its first insert.
    EXPECT_THROW(second->BeginWrite(), DbError);  // busy after the timeout
    // Readers still see the last committed state meanwhile.
    EXPECT_EQ(Count(*second, "Master"), 0);
    conn_->Commit();
    // This also shows that the refused BeginWrite left no transaction half open on the second
    // connection, since transactions do not nest.
    second->BeginWrite();
    second->Execute("insert into Master(Name) values('second')");
    second->Commit();
    EXPECT_EQ(Count(*conn_, "Master"), 2);
}

// Writers of one file in one process queue for the write lock instead of polling it: none of
// them fails while each waits less than its busy timeout, and every way out of a write
// transaction (commit, rollback, a refused BEGIN) hands the lock on.
TEST_F(SqliteConnectionTest, WritersTakeTurnsAndEveryExitHandsTheTurnOn) {
    // 8 threads with 40 transactions each make 320, of which those with i % 4 == 3 roll back: 10
    // per thread, 80 in all, leaving 240 rows.
    constexpr int kThreads = 8, kEach = 40;
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A connection per thread, so the writers compete for the file's write lock rather
            // than share one transaction state.
            auto c = Connect(SqliteConfig(path_));
            for (int i = 0; i < kEach; ++i) {
                try {
                    Transaction tx(*c);
                    // Thread number and round make the name unique, for example "3-17". A repeated
                    // name would break the unique constraint and be counted as an error of the
                    // locking.
                    c->Execute("insert into Master(Name) values(?)",
                               {Param::Str(std::to_string(t) + "-" + std::to_string(i))});
                    if (i % 4 != 3) tx.Commit();  // every fourth rolls back
                } catch (const DbError&) {
                    // The exception is counted here because one that escaped a thread's function
                    // would end the whole process. The rounds go on, so the total shows how many
                    // failed.
                    ++errors;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors.load(), 0);
    // The product is formed first, so the division is exact: 8 * 40 * 3 = 960, and 960 / 4 = 240.
    EXPECT_EQ(Count(*conn_, "Master"), kThreads * kEach * 3 / 4);

    // Another process holds SQLite's lock: BEGIN fails after the busy timeout, and the turn it
    // held is free again for the next writer.
    sqlite3* other = nullptr;
    // Opened with SQLite's own call and not through Connect, so this handle takes no part in the
    // queue of writers and behaves as a foreign process would.
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock without waiting for a first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Config cfg = SqliteConfig(path_);
    cfg.busy_timeout_ms = 50;
    auto a = Connect(cfg), b = Connect(cfg);
    // This writer gets its turn in the queue but not SQLite's lock. It has to give the turn back
    // on failure, or b below would wait for it and fail after its own 50 ms.
    EXPECT_THROW(a->BeginWrite(), DbError);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    b->BeginWrite();
    b->Execute("insert into Master(Name) values('after')");
    b->Commit();
    // The 240 rows from the threads and the one from b.
    EXPECT_EQ(Count(*conn_, "Master"), kThreads * kEach * 3 / 4 + 1);
}

TEST_F(SqliteConnectionTest, ConstraintViolationsAreMarked) {
    conn_->Execute("insert into Master(Name) values('a')");
    // One statement for each kind of constraint on inserts. The master row 'a' must exist first
    // for the duplicate; no master has the ID 999.
    const std::vector<std::string> refused = {
        "insert into Master(Name) values('a')",          // unique
        "insert into Master(Name) values(NULL)",         // not null
        "insert into Detail(MainID,Qty) values(999,1)",  // foreign key
    };
    for (const auto& sql : refused) {
        try {
            conn_->Execute(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.IsConstraint()) << sql << ": " << e.what();
            EXPECT_EQ(e.kind(), DbError::Kind::Constraint);
        }
    }
    // A valid detail row for master 1, so that the delete that follows meets the foreign key from
    // the parent's side.
    conn_->Execute("insert into Detail(MainID,Qty) values(1,1)");
    try {
        conn_->Execute("delete from Master where ID=1");  // still referenced
        ADD_FAILURE() << "referenced row deleted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsConstraint()) << e.what();
    }
    try {
        conn_->Execute("select * from NoSuchTable");
        ADD_FAILURE();
    } catch (const DbError& e) {
        // A missing table must not pass for a constraint violation. The message has to name the
        // table, so that the cause can be found from the text alone.
        EXPECT_EQ(e.kind(), DbError::Kind::Other);
        EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos);
    }
}

TEST_F(SqliteConnectionTest, OneStatementPerCall) {
    conn_->Execute("insert into Master(Name) values('a')");
    // Each text holds two statements, the last one with a closing semicolon as well. The whole
    // text must be refused before its first part runs: otherwise the first one would leave 'b', or
    // no row at all, where the check below expects 'a'.
    for (const char* sql : {"update Master set Name='b'; delete from Master", "select 1; select 2",
                            "update Master set Name='b';delete from Master;"}) {
        try {
            conn_->Execute(sql);
            ADD_FAILURE() << "ran: " << sql;
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::Unsupported) << sql;
        }
    }
    EXPECT_EQ(Query(*conn_, "select Name from Master"), (Rows{{"a"}}));  // nothing of them ran
    // A closing semicolon, even with a comment after it, does not begin a second statement.
    EXPECT_EQ(Query(*conn_, "select Name from Master;"), (Rows{{"a"}}));
    EXPECT_EQ(Query(*conn_, "select Name from Master; -- done\n"), (Rows{{"a"}}));
}

TEST_F(SqliteConnectionTest, IdentityFollowsInsertsOnThisConnection) {
    // Asks through SQL, while LastIdentity asks through the interface. The two must agree, except
    // that no identity is "<null>" in the one and 0 in the other.
    auto identity = [&] { return Query(*conn_, "select @@IDENTITY")[0][0]; };
    EXPECT_EQ(identity(), "<null>");
    EXPECT_EQ(conn_->LastIdentity(), 0);
    conn_->Execute("insert into Master(Name) values('a')");
    conn_->Execute("insert into Master(Name) values('b')");
    EXPECT_EQ(conn_->LastIdentity(), 2);
    EXPECT_EQ(identity(), "2");
    conn_->Execute("update Master set Name='c' where ID=1");  // updates leave it alone
    EXPECT_EQ(identity(), "2");
    auto other = Connect(SqliteConfig(path_));
    other->Execute("insert into Master(Name) values('other')");
    // The other connection's insert took ID 3 in the same table, yet this connection still answers
    // with its own last insert.
    EXPECT_EQ(conn_->LastIdentity(), 2);  // per connection
    EXPECT_EQ(other->LastIdentity(), 3);
    // An INSERT ... SELECT that inserted nothing leaves no identity, as on SQL Server.
    conn_->Execute("insert into Detail(MainID,Qty) select ID,1 from Master where 1=0");
    EXPECT_EQ(identity(), "<null>");
    EXPECT_EQ(conn_->LastIdentity(), 0);
}

TEST_F(SqliteConnectionTest, WholeSheetFlowWithIdentity) {
    // Master row, its identity, then detail rows pointing at it, in one transaction.
    Transaction tx(*conn_);
    conn_->Execute("insert into Master(Name) values('m')");
    // Read before the detail rows are inserted, because those inserts move the identity on to
    // their own IDs.
    const std::string id = Query(*conn_, "select @@IDENTITY")[0][0];
    // The master's ID is pasted in as a constant and joined to the two rows of the derived table,
    // so one statement writes (id, 1) and (id, 2).
    conn_->Execute("insert into Detail (MainID,Qty) select " + id +
                   ",Qty from (select 1 as Qty union all select 2)");
    tx.Commit();
    EXPECT_EQ(Query(*conn_, "select MainID,Qty from Detail order by ID"),
              (Rows{{id, "1"}, {id, "2"}}));
    EXPECT_EQ(conn_->LastIdentity(), 2);  // the last detail row
}

TEST_F(SqliteConnectionTest, StatementsOutsideTheSubsetAreRefusedByName) {
    // A statement and a word its error message must contain, so that the user can see which part
    // was refused. For the last two the word is empty, which find meets in any text, so there only
    // the kind and the prefix are checked.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"exec sp_who", "exec"},
        {"declare @x int", "declare"},
        {"select * into Copy from Master", "INTO"},
        {"select @x", "@x"},
        {"select @@ROWCOUNT", "@@ROWCOUNT"},
        {"select top 50 percent * from Master", "PERCENT"},
        {"create table X(a int)", "create"},
        {"drop table Master", "drop"},
        {"select * from Master (nolock)", "nolock"},  // hints are taken only after WITH
        {"select CONVERT(varchar(10), getdate(), 999)", "999"},
        {"select CONVERT(geography, 1)", "geography"},
        {"select * from #tmp", "#"},
        {"delete m from Master m join Detail d on d.MainID=m.ID", "DELETE"},
        {"select 'unterminated", ""},
        {"", ""},
    };
    for (const auto& [sql, word] : cases) {
        try {
            conn_->Execute(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::Unsupported) << sql << ": " << e.what();
            const std::string msg = e.what();
            // rfind with start position 0 can match at the beginning alone, so this tests that the
            // message starts with the prefix.
            EXPECT_EQ(msg.rfind("不支持的SQL: ", 0), 0u) << msg;
            EXPECT_NE(msg.find(word), std::string::npos) << msg;
        }
    }
}

TEST_F(SqliteConnectionTest, DoubleByteNamesWithAsciiTrailBytes) {
    // GBK statements: 品乗 ends in the byte '\\', 亅 in '|'; the value is 您好.
    const std::string col = "\xC6\xB7\x81\x5C";
    // Both names end in a byte that means something in ASCII: 0x5C is the backslash and 0x7C the
    // bar. Code that read the statement byte by byte, without pairing lead and trail bytes, would
    // cut the name there.
    const std::string num = "\x81\x7C";
    const std::string value = "\xC4\xFA\xBA\xC3";
    conn_->ExecuteScript("create table G (\"" + col + "\" varchar(10), \"" + num + "\" int)");
    conn_->Execute("insert into G(" + col + "," + num + ") values('" + value + "',1)");
    // The name is used both bare and in brackets. In the bare use its last byte stands right
    // before the + operator, where a misread bar would change the expression. The stored 1 plus 1
    // gives "2".
    auto cur = conn_->Open("select " + col + "," + num + "+1 from G where [" + num + "]=1");
    EXPECT_EQ(cur->Columns()[0].name, col);
    ASSERT_TRUE(cur->Next());
    EXPECT_EQ(cur->Text(0), value);
    EXPECT_EQ(cur->Text(1), "2");
}

// A bounded query reads only its definition's tables (as learnt from the definition alone,
// views included), never the schema, pragmas or process-reaching functions, and stops at its
// deadline.
TEST_F(SqliteConnectionTest, BoundedQueriesReadOnlyTheirTablesUntilTheirDeadline) {
    conn_->ExecuteScript("CREATE VIEW Both AS SELECT M.Name, D.Qty FROM Master M JOIN Detail D ON D.MainID=M.ID;"
                         "INSERT INTO Master(Name) VALUES ('a');");
    const auto tables = conn_->TablesRead("select * from (select Name, Qty from Both) T");
    ASSERT_TRUE(tables.has_value());
    // The names come back in lower case, and the view is listed along with the two tables it
    // reads. Table sets for QueryLimits are written in the same form.
    EXPECT_EQ(*tables, (std::set<std::string>{"both", "master", "detail"}));

    QueryLimits limits;
    limits.tables = std::make_shared<const std::set<std::string>>(std::set<std::string>{"master"});
    struct Case {
        const char* sql;
        bool allowed;
    };
    const Case cases[] = {
        {"select Name from Master where ID=1", true},
        {"select * from (select Name from Master) T where Name like 'a%'", true},
        {"select Name from master", true},  // names as the database resolves them
        {"select count(*) from Detail", false},
        {"select * from Master, Types", false},
        {"select name from sqlite_master", false},
        {"select * from pragma_database_list", false},
        {"select Name from Master where ID in (select MainID from Detail)", false},
    };
    {
        LimitsScope scope(*conn_, limits);
        for (const Case& c : cases) {
            try {
                auto cur = conn_->Open(c.sql);
                // The rows are read to the end inside the try, so a refusal counts whether it
                // comes from Open or from Next.
                while (cur->Next()) {
                }
                EXPECT_TRUE(c.allowed) << c.sql;
            } catch (const DbError& e) {
                EXPECT_FALSE(c.allowed) << c.sql << ": " << e.what();
                EXPECT_EQ(e.kind(), DbError::Kind::Denied) << c.sql << ": " << e.what();
            }
        }
        // Master may be read under these limits but not changed.
        EXPECT_THROW(conn_->Execute("update Master set Name='b'"), DbError);
    }
    // Unbounded again, the same connection reads everything; these functions stay refused.
    EXPECT_EQ(Count(*conn_, "Detail"), 0);
    // No limits are set at this point, so the refusal does not depend on a LimitsScope being open.
    for (const char* sql : {"select fts3_tokenizer('simple')", "select load_extension('x')"}) {
        try {
            conn_->Open(sql)->Next();
            ADD_FAILURE() << sql;
        } catch (const DbError& e) {
            EXPECT_NE(e.kind(), DbError::Kind::Timeout) << sql;
        }
    }

    // A query without end (200^4 rows) meets its deadline.
    conn_->ExecuteScript("INSERT INTO Master(Name) WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x+1 FROM c "
                         "WHERE x<200) SELECT 'n'||x FROM c;");
    QueryLimits soon;
    // The deadline is a point on the steady clock, not a duration, so it starts to run here and
    // not when the query is opened.
    soon.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    LimitsScope scope(*conn_, soon);
    try {
        // The recursive insert added x = 2 to 200, 199 rows, to the one already there, which makes
        // 200 and 1.6 billion combinations. Next is not called, so the timeout has to come out of
        // Open itself.
        auto cur = conn_->Open("select count(*) from Master a, Master b, Master c, Master d");
        ADD_FAILURE() << "finished";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Timeout) << e.what();
    }
}

// Kept statements are keyed by the tables their query may read: a text prepared and kept for one
// table set is checked afresh for another, however often the two alternate, with literals or not.
TEST_F(SqliteConnectionTest, KeptStatementsNeverCrossTableBounds) {
    conn_->ExecuteScript("INSERT INTO Master(Name) VALUES ('ab'); INSERT INTO Detail(MainID, Qty) VALUES (1, 2);");
    // Builds limits that differ in their table set alone, with no deadline, so that a refusal can
    // have no other cause.
    auto set = [](std::set<std::string> tables) {
        QueryLimits l;
        l.tables = std::make_shared<const std::set<std::string>>(std::move(tables));
        return l;
    };
    const QueryLimits master = set({"master"}), detail = set({"detail"}), both = set({"master", "detail"});
    struct Case {
        const char* sql;
        const QueryLimits* allowed;  // the smallest set that may read it (and "both" may)
    };
    // The first two texts differ just in their literal. Once literals are lifted out they become
    // the same text, so they would share a kept statement if the table set were not part of the
    // key.
    const Case cases[] = {
        {"select Name from Master where Name like 'a%'", &master},
        {"select Name from Master where Name like 'b%'", &master},  // the same lifted text
        {"select count(*) from Detail", &detail},
        {"select M.Name, D.Qty from Master M join Detail D on D.MainID=M.ID where M.Name<>'x'", &both},
    };
    // The first round prepares the statements; the later ones can meet those kept from before,
    // under the same table set or another.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            for (const QueryLimits* limits : {&master, &detail, &both}) {
                // The pointers tell which set is in force. The count on Detail, for example, is
                // allowed under detail and both, and denied under master; the join passes under
                // both alone.
                const bool allowed = limits == c.allowed || limits == &both;
                // The set is ordered, so the trace shows "master" or "detail" for the single sets
                // and "detail+" for both.
                SCOPED_TRACE(std::string(c.sql) + " round " + std::to_string(round) + " under " +
                             *limits->tables->begin() + (limits == &both ? "+" : ""));
                // The scope ends with each turn of the loop, so the next set of limits starts from
                // an unbounded connection.
                LimitsScope scope(*conn_, *limits);
                try {
                    auto cur = conn_->Open(c.sql);
                    while (cur->Next()) {
                    }
                    EXPECT_TRUE(allowed);
                } catch (const DbError& e) {
                    EXPECT_FALSE(allowed) << e.what();
                    EXPECT_EQ(e.kind(), DbError::Kind::Denied) << e.what();
                }
            }
        }
    }
    // Unbounded, the same texts read everything.
    EXPECT_EQ(Count(*conn_, "Detail"), 1);
}

// A query's literals are bound, not pasted, and match exactly what the same text matches as
// literals: quotes, "%" and "_" keep their LIKE meaning, keywords are only text.
TEST_F(SqliteConnectionTest, BoundLiteralsMatchAsTheLiteralsDid) {
    // Names chosen to go wrong if a literal were pasted badly: quotes, LIKE wildcards, SQL
    // keywords and a text shaped like a condition.
    const std::vector<std::string> names = {"O'Brien", "'quoted'", "100%", "100x", "a_b", "axb", "ab",
                                            "select", "select * from Master", "x' or '1'='1", "李%华", "李小华"};
    for (const auto& n : names) conn_->Execute("insert into Master(Name) values (?)", {Param::Str(n)});
    sqlite3* raw = nullptr;
    // A second handle without the translator, which gives the answer SQLite has for the text as it
    // was typed. Read-only is enough, as it runs just queries.
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    struct Case {
        std::string typed;
        std::vector<std::string> found;  // a prefix search, by name
    };
    // What a user types and the names it should find as a prefix. "a_b" also finds "axb" because _
    // matches any one character; "_b" finds "ab" but not "a_b", whose second character is the
    // underscore.
    const std::vector<Case> cases = {
        {"O'", {"O'Brien"}},
        {"'", {"'quoted'"}},
        {"100%", {"100%", "100x"}},  // "%" is a wildcard, as it always was
        {"a_b", {"a_b", "axb"}},
        {"_b", {"ab"}},
        {"select", {"select", "select * from Master"}},
        {"x' or '1'='1", {"x' or '1'='1"}},
        {"' or 1=1 --", {}},
        {"李%", {"李%华", "李小华"}},
        {"%", names},
    };
    QueryLimits limits;
    limits.tables = std::make_shared<const std::set<std::string>>(std::set<std::string>{"master"});
    for (const bool bounded : {false, true}) {
        // The optional opens the limits in the second pass alone and closes them when that pass
        // ends, so the same searches run both without and with a table set.
        std::optional<LimitsScope> scope;
        if (bounded) scope.emplace(*conn_, limits);
        for (const Case& c : cases) {
            std::string quoted;
            // Doubles each quote, as SQL requires inside a literal: O' becomes O'' and the pattern
            // reads 'O''%'. The bytes of a Chinese character in UTF-8 are all above 0x7F, so none
            // is mistaken for a quote.
            for (const char ch : c.typed) quoted.append(ch == '\'' ? 2 : 1, ch);
            const std::string sql = "select Name from Master where Name like '" + quoted + "%' order by Name";
            SCOPED_TRACE(sql);
            // Makes sure the literal really was lifted out. If it were not, the comparison below
            // would set the literal form against itself and prove nothing.
            ASSERT_TRUE(db::Translate(sql)->lifted);
            std::vector<std::string> got, literal;
            auto cur = conn_->Open(sql);
            while (cur->Next()) got.push_back(cur->Text(0));
            // The same text run with its literals, on SQLite directly.
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW)
                literal.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // Finalized before the handle is closed, since sqlite3_close refuses a connection that
            // still has statements.
            sqlite3_finalize(st);
            // Two checks: the bound form must equal SQLite's own answer, and both must equal the
            // list written down above.
            EXPECT_EQ(got, literal);
            std::vector<std::string> expected = c.found;
            // std::sort orders strings by their bytes, as SQLite's default collation does in the
            // ORDER BY, so the two lists can be compared as they are.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
        }
    }
    sqlite3_close(raw);
}

// Where a bound value cannot stand for the literal, the statement runs with its literals: an
// alias in quotes, and a result column named after an expression that holds one.
TEST_F(SqliteConnectionTest, LiteralsThatNameThingsStayLiterals) {
    conn_->ExecuteScript("INSERT INTO Master(Name) VALUES ('a');");
    // The second turn runs the same text on the same connection, so names and values must hold for
    // a repeated statement too.
    for (int twice = 0; twice < 2; ++twice) {
        auto cur = conn_->Open("select Name as 'Label', Name + '!', 'x' as Y from Master where Name='a'");
        ASSERT_TRUE(cur->Next());
        ASSERT_EQ(cur->Columns().size(), 3u);
        EXPECT_EQ(cur->Columns()[0].name, "Label");
        // A column without an alias is named after its expression. Had the literal been replaced
        // by a parameter, the name would show the placeholder instead of '!'.
        EXPECT_NE(cur->Columns()[1].name.find("'!'"), std::string::npos) << cur->Columns()[1].name;
        EXPECT_EQ(cur->Columns()[2].name, "Y");
        EXPECT_EQ(cur->Text(1), "a!");
        EXPECT_EQ(cur->Text(2), "x");
        EXPECT_FALSE(cur->Next());
    }
}

TEST(SqliteConnect, MissingOrInvalidDatabaseIsAConnectError) {
    TempFolder dir;
    const std::string missing = dir.File("missing.db");
    try {
        Connect(SqliteConfig(missing));
        ADD_FAILURE() << "opened a missing database";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Connect);
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));  // not created as a side effect

    const std::string text = dir.File("notes.txt");
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before Connect reads it.
    std::ofstream(text)
        << "this is not a database, just some text that is long enough to fill a header";
    try {
        Connect(SqliteConfig(text));
        ADD_FAILURE() << "opened a text file";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Connect) << e.what();
    }

    // The path that failed above now works, because creating the file is asked for.
    auto created = Connect(SqliteConfig(missing, true));
    EXPECT_EQ(created->Backend(), "sqlite");
    EXPECT_EQ(Query(*created, "select 1+1"), (Rows{{"2"}}));
    // A database made by Connect uses the write-ahead log, which lets readers go on while a writer
    // is at work.
    EXPECT_EQ(Query(*created, "select 1 from pragma_journal_mode where journal_mode='wal'"),
              (Rows{{"1"}}));

    Config other = SqliteConfig(missing);
    other.driver = "oracle";
    EXPECT_THROW(Connect(other), DbError);
}

// Many workers parse at once: SQLite's process-wide allocation counter (one lock for every
// allocation) must be off before the first connection of a process, where nothing ran first.
TEST(SqliteConnect, ConnectionsDoNotShareOneAllocationLock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, SQLite untouched
    // In this style the child process runs the test again from its start, so it makes a folder of
    // its own and does not share the parent's file.
    TempFolder dir;
    const std::string path = dir.File("m.db");
    // The exit code tells the outcomes apart: 2 when the query gave a wrong row, 1 when SQLite
    // counted memory, 0 when it did not. The connection is still open when the counter is read, so
    // memory is in use and a 0 means that counting is off.
    EXPECT_EXIT(
        {
            auto c = Connect(SqliteConfig(path, true));
            c->ExecuteScript("create table T (a varchar(20)); insert into T values ('x');");
            if (Query(*c, "select a from T") != Rows{{"x"}}) std::exit(2);
            std::exit(sqlite3_memory_used() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Takes three backups of a database in use, checks each for whole transactions, then restores
// copies to a new path and over the live file. The writers must have ended before the live file is
// replaced.
TEST(SqliteBackup, CopyIsConsistentWhileWritersRunAndRestores) {
    TempFolder dir;
    const std::string live = dir.File("live.db");
    {
        auto c = Connect(SqliteConfig(live, true));
        c->ExecuteScript(kSchema);
        // The one master row, ID 1, to which the detail rows of the writers refer.
        c->Execute("insert into Master(Name) values('m')");
    }
    // Writers add 10 detail rows per transaction while the backups are taken.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&] {
            auto c = Connect(SqliteConfig(live));
            // The limit of 400 rounds bounds the size of the file, and with it the time a backup
            // takes, if stop is slow to come.
            for (int round = 0; round < 400 && !stop; ++round) {
                Transaction tx(*c);
                for (int i = 0; i < 10; ++i)
                    c->Execute("insert into Detail(MainID,Qty) values(1,?)", {Param::Int(i)});
                tx.Commit();
                // Counted after the commit, so the counter does not run ahead of the rows. Once it
                // shows 5, at least 50 rows are in the database and must be in any backup begun
                // later.
                ++committed;
            }
        });
    }
    while (committed < 5) std::this_thread::yield();
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i) {
        copies.push_back(dir.File("copy" + std::to_string(i) + ".db"));
        // The writers are still running or have just finished; no pause is arranged for the copy.
        sqlite::BackupSqlite(live, copies.back());
    }
    stop = true;
    for (auto& t : writers) t.join();

    for (const auto& copy : copies) {
        auto c = Connect(SqliteConfig(copy));
        EXPECT_EQ(Query(*c, "select 1 from pragma_integrity_check where integrity_check='ok'"),
                  (Rows{{"1"}}));
        // Whole transactions only: the row count is a multiple of 10.
        auto cur = c->Open("select count(*) from Detail");
        ASSERT_TRUE(cur->Next());
        EXPECT_EQ(cur->Int(0) % 10, 0);
        // 5 transactions of 10 rows had been committed before the first backup began.
        EXPECT_GE(cur->Int(0), 50);
    }

    // Restore the last copy over a fresh path and over the live database.
    const std::string restored = dir.File("restored.db");
    sqlite::RestoreSqlite(copies.back(), restored);
    auto a = Connect(SqliteConfig(copies.back()));
    auto b = Connect(SqliteConfig(restored));
    EXPECT_EQ(Query(*a, "select count(*), sum(Qty) from Detail"),
              Query(*b, "select count(*), sum(Qty) from Detail"));
    // The first copy is older than the live file, so the live database goes back in time. The
    // writers' connections closed with their threads, and this test holds no other on that file.
    sqlite::RestoreSqlite(copies.front(), live);
    auto l = Connect(SqliteConfig(live));
    auto f = Connect(SqliteConfig(copies.front()));
    EXPECT_EQ(Query(*l, "select count(*) from Detail"), Query(*f, "select count(*) from Detail"));

    const std::string junk = dir.File("junk.db");
    std::ofstream(junk)
        << "not a backup at all, but long enough to look like a file header........";
    // A file that is not a database is refused as a backup, and the refusal is reported as a
    // DbError.
    EXPECT_THROW(sqlite::RestoreSqlite(junk, restored), DbError);
    EXPECT_THROW(sqlite::BackupSqlite(dir.File("none.db"), dir.File("x.db")), DbError);
}

}  // namespace
}  // namespace orvane::db::test
