// The T-SQL -> SQLite rewrites themselves (their results on data are in sqlite_statements_test).

#include "server/db/translator.h"

#include "server/db/catalog.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

namespace orvane::db {
namespace {

// Pins the exact text that T-SQL statements become for SQLite and for PostgreSQL, and how those
// translations are cached. Rows of input and expected output drive two parameterised fixtures,
// while separate tests cover what a pair of strings cannot show: column hints, lifted literals,
// parameter slots and result names. TranslateUncached gives a translation that owes nothing to
// earlier calls, so it is the reference the cached Translate is held to. The cache and the
// installed catalog outlive a single test, so tests that count entries, seed shapes or need a
// schema first clear or replace them.
struct Rewrite {
    const char* tsql;
    // Compared character by character, spacing included, so the gap that a removed TOP leaves is
    // part of the expected text. The PostgreSQL suite keeps its own expected text in this field
    // too.
    const char* sqlite;
};

// Two TEST_P bodies hang on this fixture, so a row added to the table is checked both as written
// and again with other contents in its string literals.
class TranslatorRewrites : public ::testing::TestWithParam<Rewrite> {};

TEST_P(TranslatorRewrites, ProducesSqlite) {
    EXPECT_EQ(TranslateUncached(GetParam().tsql).sql, GetParam().sqlite);
}

// TOP leaves its place and comes back as LIMIT at the end of its own query, inside the parenthesis
// for a subquery and on a new line after a trailing comment, which would otherwise swallow it. A
// plus between two known texts becomes ||, one with a known number stays +, and one with a column
// of unknown type beside a text goes to tsql_add at run time. An UPDATE with joins drops its
// target from the FROM, so the target's join condition moves into WHERE, each part in parentheses
// to keep an OR inside it contained.
INSTANTIATE_TEST_SUITE_P(
    Subset, TranslatorRewrites,
    ::testing::Values(
        // Untouched text stays as written.
        Rewrite{"select ID,Name from BaseOffice where ID=1 order by Name",
                "select ID,Name from BaseOffice where ID=1 order by Name"},
        Rewrite{"select isnull(O.Name,'') from BaseOffice O",
                "select ifnull(O.Name, '') from BaseOffice O"},
        Rewrite{"SELECT GETDATE()", "SELECT getdate()"},
        Rewrite{"select @@IDENTITY", "select last_identity()"},
        Rewrite{"select dbo.FGetCode('a','b')", "select FGetCode('a','b')"},
        Rewrite{"select [Name] from [Base Office]", "select \"Name\" from \"Base Office\""},
        Rewrite{"select N'中文'", "select '中文'"},
        Rewrite{"select top 10 * from T order by x", "select   * from T order by x LIMIT 10"},
        Rewrite{"select top (3) a from T", "select   a from T LIMIT 3"},
        Rewrite{"select top 3 a from T -- newest", "select   a from T -- newest\nLIMIT 3"},
        Rewrite{"select a from T where b in (select top 100 ID from U)",
                "select a from T where b in (select   ID from U LIMIT 100)"},
        Rewrite{"select 'a'+'b'+Name", "select tsql_add(('a' || 'b'), Name)"},
        Rewrite{"select Code+1, 1+Code, Code-1+'x'",
                "select (Code + 1), (1 + Code), ((Code - 1) + 'x')"},
        Rewrite{"select substring(a,1,2)+'%'", "select (substr(a, 1, 2) || '%')"},
        Rewrite{"select CONVERT(varchar(10),x,23)", "select tsql_text(x, 10, 0, 23)"},
        Rewrite{"select CONVERT(char(19), GETDATE(), 120)",
                "select tsql_text(getdate(), 19, 1, 120)"},
        Rewrite{"select cast(x as datetime), cast(y as date)",
                "select tsql_datetime(x, 0), tsql_datetime(y, 1)"},
        Rewrite{"select CONVERT(int, x), CONVERT(decimal(18,2), y)",
                "select CAST(x AS INTEGER), round(CAST(y AS REAL), 2)"},
        Rewrite{"select dateadd(mm,3,getdate()), datediff(d,a,b)",
                "select tsql_dateadd('month', 3, getdate()), tsql_datediff('day', a, b)"},
        Rewrite{"select len(a), left(a,2), right(a,2)",
                "select length(rtrim(a)), tsql_left(a, 2), tsql_right(a, 2)"},
        Rewrite{"select a from T t left join U u on u.id=t.id",
                "select a from T t left join U u on u.id=t.id"},
        Rewrite{"insert T(a) values(1)", "insert INTO T(a) values(1)"},
        Rewrite{"delete T where a=1", "delete FROM T where a=1"},
        Rewrite{"update A set x=1 from A a join B b on b.id=a.id where b.y=2",
                "update A set x=1 FROM B b WHERE (b.id=a.id) AND (b.y=2)"},
        Rewrite{"update Stock set Qty=0 from Stock S, Item I where I.ID=S.ItemID and I.Gone=1",
                "update Stock AS S set Qty=0 FROM Item I WHERE (I.ID=S.ItemID and I.Gone=1)"},
        Rewrite{
            "update T set x=1 from T m join B b on b.id=m.id join C c on c.id=b.id where c.z=1",
            "update T AS m set x=1 FROM B b join C c on c.id=b.id WHERE (b.id=m.id) AND (c.z=1)"},
        Rewrite{"update A set a.x=b.x from B b inner join A a on a.id=b.id",
                "update A set x=b.x FROM B b WHERE (a.id=b.id)"},
        Rewrite{"update A set x=B.y from B where B.id=A.id",
                "update A set x=B.y from B where B.id=A.id"},
        Rewrite{"select a from T where a !< 3", "select a from T where a >= 3"},
        Rewrite{"select datediff('d',a,b) from T where a like N'王%' and b<>''",
                "select tsql_datediff('day', a, b) from T where a like '王%' and b<>''"},
        Rewrite{"select [it's] from T /* 'x' */ -- it's\nwhere a='x''y'",
                "select \"it's\" from T /* 'x' */ -- it's\nwhere a='x''y'"}),
    [](const ::testing::TestParamInfo<Rewrite>& info) {
        // GoogleTest accepts only unique alphanumeric names here, which rules out the SQL text
        // itself; the index is the row's position in the table, so inserting a row renames the
        // ones after it.
        return "Case" + std::to_string(info.index);
    });

// The statement with every string literal's contents replaced.
std::string WithContents(std::string_view tsql, std::string_view contents) {
    // Copies the text piece by piece, because a quote inside a comment or a bracketed name opens
    // no literal: in the row with [it's] and -- it's, only 'x''y' may be replaced. The contents go
    // in as given, so a caller passes quotes already doubled.
    std::string out;
    for (std::size_t i = 0; i < tsql.size(); ++i) {
        const char c = tsql[i];
        if (c == '-' && tsql.substr(i, 2) == "--") {
            // A comment on the last line has no newline, and find then returns npos; min turns
            // that into the end of the text. The index is left on the last copied character, since
            // the loop's own increment moves past it.
            const std::size_t end = std::min(tsql.find('\n', i), tsql.size());
            out.append(tsql.substr(i, end - i));
            i = end - 1;
        } else if (c == '/' && tsql.substr(i, 2) == "/*") {
            // Relies on the comment being closed, as it is in the table's rows: the 2 is added to
            // the result of find without a check. The bracket branch below needs its closing
            // bracket in the same way.
            const std::size_t end = tsql.find("*/", i) + 2;
            out.append(tsql.substr(i, end - i));
            i = end - 1;
        } else if (c == '[') {
            const std::size_t end = tsql.find(']', i);
            out.append(tsql.substr(i, end + 1 - i));
            i = end;
        } else if (c == '\'') {
            std::size_t end = i + 1;
            // Steps over a doubled quote as a pair and stops at a single one: for 'x''y' it passes
            // x, both middle quotes and y, and rests on the last quote. The literal has to be
            // closed for the scan to end within the text.
            while (!(tsql[end] == '\'' && (end + 1 == tsql.size() || tsql[end + 1] != '\'')))
                end += tsql[end] == '\'' ? 2 : 1;
            out.append("'").append(contents).append("'");
            i = end;
        } else {
            // The N of N'...' passes through here, so a national literal keeps its prefix when its
            // contents change.
            out += c;
        }
    }
    return out;
}

// The lifted text with each "?" replaced by its literal, quoted again.
std::string Unlifted(const Translation& t) {
    // Works for the table's statements because none has a "?" of its own; with one, the count of
    // marks would no longer match the count of literals.
    std::string out;
    std::size_t k = 0;
    for (const char c : *t.lifted) {
        if (c != '?') {
            out += c;
            continue;
        }
        // The expectation only records a failure, so the break is still needed to keep the next
        // lines from indexing past the literals.
        EXPECT_LT(k, t.literals.size());
        if (k >= t.literals.size()) break;
        out += '\'';
        // Literals are held unescaped, so each quote is written twice: O'Br becomes 'O''Br' again.
        for (const char l : t.literals[k]) out.append(l == '\'' ? 2 : 1, l);
        out += '\'';
        ++k;
    }
    // Catches the opposite mismatch, a literal that was lifted without leaving a mark in the text.
    EXPECT_EQ(k, t.literals.size());
    return out;
}

// Statements that differ only in their literals' contents share a cached shape: each must
// still translate exactly as it would afresh, or fail as it would.
TEST_P(TranslatorRewrites, OtherLiteralContentsTranslateAsAfresh) {
    ClearTranslationCache();
    // Seeds the cache with the row's original contents, so the variants below meet a shape first
    // made from a different text.
    Translate(GetParam().tsql);
    // Contents that could mislead a scanner working on raw text: nothing at all, a doubled quote,
    // multibyte characters, comment openers and control bytes. The string with control bytes is
    // split in two because \x01 followed directly by 0 would be read as one longer hex escape. The
    // last entry matters where a literal steers the translation, as the first argument of
    // datediff('d',a,b) does.
    for (const char* contents : {"", "it''s", "王伟%", "--x", "/*", "\x01" "0\x02", "dd"}) {
        const std::string tsql = WithContents(GetParam().tsql, contents);
        SCOPED_TRACE(tsql);
        // Stays empty when the fresh translation is refused, which is a legitimate outcome: a
        // literal standing for a date part may turn into one that means nothing. Exceptions of
        // other types are not caught and fail the test.
        std::optional<Translation> fresh;
        try {
            fresh = TranslateUncached(tsql);
        } catch (const DbError&) {
        }
        if (!fresh) {
            // The earlier success with the same shape must not hide the refusal that these
            // contents deserve.
            EXPECT_THROW(Translate(tsql), DbError);
            continue;
        }
        const auto cached = Translate(tsql);
        EXPECT_EQ(cached->sql, fresh->sql);
        // Putting the literals back must give the fresh statement to the letter, which proves both
        // their order and their unescaping. Rows without literals have no lifted text to compare.
        if (cached->lifted) EXPECT_EQ(Unlifted(*cached), fresh->sql);
        EXPECT_EQ(cached->kind, fresh->kind);
        // An assertion rather than an expectation, since the loop indexes both lists by the fresh
        // one's length.
        ASSERT_EQ(cached->hints.size(), fresh->hints.size());
        for (std::size_t k = 0; k < fresh->hints.size(); ++k) {
            ASSERT_EQ(cached->hints[k].has_value(), fresh->hints[k].has_value());
            if (fresh->hints[k]) {
                EXPECT_EQ(cached->hints[k]->type, fresh->hints[k]->type);
                EXPECT_EQ(cached->hints[k]->size, fresh->hints[k]->size);
            }
        }
    }
}

// Searches that differ only in the typed text share one lifted statement, the text bound as it
// was written.
TEST(Translator, LiteralsLiftIntoParametersInOrder) {
    // Starts from an empty cache, so the first statement creates the shape and the second has to
    // find it.
    ClearTranslationCache();
    const auto a = Translate("select * from (select Name as 姓名 from Patient) T where 姓名 like 'O''Br%' and 1=1");
    // The doubled quotes keep the whole of %_' or '1'='1 inside one literal, so it ends up as a
    // single bound value. The 1=1 after it is made of numbers, which stay in the statement's text.
    const auto b = Translate("select * from (select Name as 姓名 from Patient) T where 姓名 like '%_'' or ''1''=''1' and 1=1");
    // Both lifted texts are dereferenced below, so the test has to stop here if either is absent.
    ASSERT_TRUE(a->lifted && b->lifted);
    EXPECT_EQ(*a->lifted, "select * from (select Name as 姓名 from Patient) T where 姓名 like ? and 1=1");
    EXPECT_EQ(*b->lifted, *a->lifted);
    EXPECT_EQ(a->literals, std::vector<std::string>{"O'Br%"});
    EXPECT_EQ(b->literals, std::vector<std::string>{"%_' or '1'='1"});

    const auto several = Translate("select isnull(Name,'') as N from X where a='' and b in ('x','y''') order by N");
    ASSERT_TRUE(several->lifted);
    // The empty literals are lifted like the others, giving four marks for four values in reading
    // order: the isnull default, the compared value and the two members of the list.
    EXPECT_EQ(*several->lifted, "select ifnull(Name, ?) as N from X where a=? and b in (?,?) order by N");
    EXPECT_EQ(several->literals, (std::vector<std::string>{"", "", "x", "y'"}));

    // No literals: nothing to lift; the text alone is the statement.
    EXPECT_FALSE(Translate("select ID from X where ID=1")->lifted);
}

TEST(Translator, KindAndHints) {
    // Hints go by position in the select list: the char(10) conversion is known to be text of size
    // 10, the plain column SnSeed gives no hint, and count is an integer. The middle entry is
    // present but empty, so later positions keep their index.
    auto t = TranslateUncached(
        "select CONVERT(char(10), GETDATE(), 121) as DbDate, SnSeed, count(0) N from X");
    EXPECT_EQ(t.kind, Translation::Kind::Select);
    ASSERT_EQ(t.hints.size(), 3u);
    ASSERT_TRUE(t.hints[0]);
    EXPECT_EQ(t.hints[0]->type, ColumnType::Text);
    EXPECT_EQ(t.hints[0]->size, 10);
    EXPECT_FALSE(t.hints[1]);
    ASSERT_TRUE(t.hints[2]);
    EXPECT_EQ(t.hints[2]->type, ColumnType::Integer);
    // A star makes positions unknown: no hints after it.
    EXPECT_TRUE(TranslateUncached("select *, getdate() from X").hints.empty());
    // The kind comes from the leading keyword in whatever case it is written.
    EXPECT_EQ(TranslateUncached("insert into X values(1)").kind, Translation::Kind::Insert);
    EXPECT_EQ(TranslateUncached("UPDATE X set a=1").kind, Translation::Kind::Update);
    EXPECT_EQ(TranslateUncached("Delete from X").kind, Translation::Kind::Delete);
}

TEST(Translator, RefusesWhatItCannotTranslate) {
    // Some refusals guard the meaning and not just the syntax. A LIMIT would cut the whole UNION
    // and not its first half, a left join cannot be folded into a WHERE condition, and an update
    // whose target table stands in the FROM three times is not resolved by guessing. The rest are
    // unbalanced or unfinished text, an unknown date part, a missing argument and a conversion
    // style given as text.
    for (const char* sql :
         {"select 1; select 2", "merge into X", "select top 10 a from T union select b from U",
          "update A set x=1 from A a left join B b on b.id=a.id",
          "update A set x=1 from A a join A a2 on a2.id=a.id join A on 1=1", "select (1",
          "select 1)", "select case when 1=1 then 2", "select dateadd(fortnight,1,x)",
          "select isnull(a)", "select CONVERT(varchar(10),x,'23')"}) {
        // Written out instead of EXPECT_THROW because the kind and message are examined too; a
        // statement that does translate is reported and the loop goes on.
        try {
            TranslateUncached(sql);
            ADD_FAILURE() << "translated: " << sql;
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::Unsupported) << sql;
            // Calling rfind with position 0 tests only the start of the string, so this holds just
            // when the message begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("不支持的SQL: ", 0), 0u) << e.what();
        }
    }
}

TEST(Translator, CacheReturnsTheSameTranslationAndStaysBounded) {
    ClearTranslationCache();
    const auto a = Translate("select isnull(a,1) from T");
    const auto b = Translate("select isnull(a,1) from T");
    // Compares addresses, not contents: the second call must hand back the very object the first
    // one stored.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(TranslationCacheSize(), 1u);
    EXPECT_THROW(Translate("exec x"), DbError);
    EXPECT_EQ(TranslationCacheSize(), 1u);  // failures are not kept
    // Searches for different names share one shape instead of filling the cache.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Translate("select a from T where b like '" + std::to_string(i) + "%'")->sql,
                  "select a from T where b like '" + std::to_string(i) + "%'");
    EXPECT_EQ(TranslationCacheSize(), 1u);
    // A long statement is translated each time instead of kept.
    const std::string in_list = "select a from T where b in (" + std::string(kCacheableBytes, '1') + ")";
    // The run of digits alone is kCacheableBytes long, so the words around it take the statement
    // over that length.
    EXPECT_EQ(Translate(in_list)->sql, in_list);
    EXPECT_EQ(TranslationCacheSize(), 1u);

    // Many threads filling it past its limit.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the threads run.
        threads.emplace_back([t] {
            // Numbers are not lifted and the thread number is part of the text, so every statement
            // is distinct. Four threads times half the limit plus 100 makes twice the limit plus
            // 400 entries offered.
            for (std::size_t i = 0; i < kTranslationCacheLimit / 2 + 100; ++i)
                Translate("select " + std::to_string(t) + "+" + std::to_string(i) + " from T");
        });
    }
    // Joined before the size is read, so no insertion is still under way, and before the vector is
    // destroyed, since destroying a joinable thread ends the process.
    for (auto& t : threads) t.join();
    // Equality checks both sides: the cache never ends up over its limit after concurrent inserts,
    // and reaching the limit does not leave it partly empty.
    EXPECT_EQ(TranslationCacheSize(), kTranslationCacheLimit);
    // This was the first statement of thread 0, so it may or may not still be held; the answer has
    // to be the same either way.
    EXPECT_EQ(Translate("select 0+0 from T")->sql, "select (0 + 0) from T");
    ClearTranslationCache();
    EXPECT_EQ(TranslationCacheSize(), 0u);
}


// ---------------------------------------------------------------------------------------------
// The PostgreSQL dialect

// A small schema for what the dialect takes from the catalog (identities, date columns).
struct WithCatalog {
    // Master has the identity column ID and a datetime column, while Note has neither, which lets
    // the rows show both outcomes. The cache is cleared after the install because a translation
    // can depend on the schema it was made under.
    WithCatalog() {
        InstallCatalog(std::make_shared<const Catalog>(
            std::vector<CatalogTable>{
                {"Master", {"ID", "Name", "Made"}, {"int", "varchar(20)", "datetime"}, "ID", false},
                {"Note", {"Text"}, {"varchar(50)"}, "", false},
            },
            std::vector<CatalogKey>{}));
        ClearTranslationCache();
    }
    // Takes the schema out again and drops what was translated under it, so later tests do not
    // depend on whether this one ran, even when an assertion left the body early.
    ~WithCatalog() {
        InstallCatalog(nullptr);
        ClearTranslationCache();
    }
};

// A fixture of its own keeps these rows apart from the SQLite table, whose expected texts differ
// for the same input.
class PostgresRewrites : public ::testing::TestWithParam<Rewrite> {};

TEST_P(PostgresRewrites, ProducePostgresql) {
    // Has to be a named local that lives through the translation; the RETURNING and date column
    // rows depend on the schema it installs.
    WithCatalog catalog;
    EXPECT_EQ(TranslateUncached(GetParam().tsql, Dialect::Postgres).sql, GetParam().sqlite);
}

// Several rows keep a T-SQL result that PostgreSQL would change. A cast to integer goes through
// trunc because PostgreSQL rounds a numeric there: 2.7 must give 2, not 3. A third argument of 1
// makes round cut off instead, so it becomes trunc. FOR UPDATE and RETURNING are put on a new line
// at the end of the statement.
INSTANTIATE_TEST_SUITE_P(
    Dialect, PostgresRewrites,
    ::testing::Values(
        Rewrite{"select ID,Name from BaseOffice where ID=1 order by Name",
                "select ID,Name from BaseOffice where ID=1 order by Name"},
        // LIKE ignores ASCII case, as on the other databases.
        Rewrite{"select a from T where a like 'x%' and b not like '_y'",
                "select a from T where a ILIKE 'x%' and b not ILIKE '_y'"},
        Rewrite{"select isnull(O.Name,'') from BaseOffice O", "select coalesce(O.Name, '') from BaseOffice O"},
        Rewrite{"select top 10 * from T order by x", "select   * from T order by x LIMIT 10"},
        // Names are folded as PostgreSQL folds unquoted ones; an alias written as a text is a name.
        Rewrite{"select [Name] as [Ward Name], 'x' as 'Label' from [BaseOffice]",
                "select \"name\" as \"ward name\", 'x' as \"label\" from \"baseoffice\""},
        Rewrite{"select cast(x as int), cast(y as decimal(18,2)), cast(z as datetime), cast(w as date)",
                "select CAST(trunc(CAST(x AS numeric)) AS integer), CAST(y AS numeric(18,2)), CAST(z AS timestamp(0)), "
                "CAST(w AS date)"},
        Rewrite{"select CONVERT(varchar(10),x,23), len(a), left(a,2), substring(a,1,2)",
                "select tsql_text(x, 10, 0, 23), length(rtrim(CAST(a AS text))), left(CAST(a AS text), 2), "
                "substr(CAST(a AS text), 1, 2)"},
        Rewrite{"select round(a, 2), round(a, 2, 1), replicate('-', 3), char(65)",
                "select round(CAST(a AS numeric), 2), trunc(CAST(a AS numeric), 2), repeat(CAST('-' AS text), 3), chr(65)"},
        Rewrite{"select 'a'+'b'+Name, Code+1", "select (('a' || 'b') + Name), (Code + 1)"},
        // Mixed CASE results take the number type, as in T-SQL.
        Rewrite{"select case when a=1 then 'x'+'y' else b+1 end",
                "select case when a=1 then CAST(('x' || 'y') AS numeric) else (b + 1) end"},
        // Row locks of SQL Server's hints: PostgreSQL locks the rows read.
        Rewrite{"select SnSeed from ControlSn with (UPDLOCK, ROWLOCK) where sntable='T'",
                "select SnSeed from ControlSn   where sntable='T'\nFOR UPDATE"},
        Rewrite{"select a from T with (nolock) where b=1", "select a from T   where b=1"},
        // An insert into a table with an identity returns it.
        Rewrite{"insert into Master(Name) values(?)", "insert into Master(Name) values($1)\nRETURNING id"},
        Rewrite{"insert into Note(Text) values('x')", "insert into Note(Text) values('x')"},
        // A date column takes what T-SQL would convert into it.
        Rewrite{"update Master set Made=CONVERT(char(19), GETDATE(), 120), Name='x' where ID=1",
                "update Master set Made=CAST(tsql_text(getdate(), 19, 1, 120) AS timestamp(0)), Name='x' where ID=1"},
        Rewrite{"select @@IDENTITY", "select $1"}),
    [](const ::testing::TestParamInfo<Rewrite>& info) { return "Case" + std::to_string(info.index); });

// Parameters are numbered in the order they stand, each saying what it is bound to: the caller's
// "?" (in its own order, even where the rewrite moves it), a lifted literal, or @@IDENTITY.
TEST(PostgresDialect, ParametersAreNumberedWithWhatTheyStandFor) {
    using From = Translation::Slot::From;
    const Translation t = TranslateUncached("update A set x=? from A a join B b on b.id=a.id where b.y=? and z=@@IDENTITY",
                                            Dialect::Postgres);
    // The caller's two marks keep their order although the join condition now stands in the WHERE
    // between them, and @@IDENTITY takes a number of its own, to be filled without the caller
    // passing a value.
    EXPECT_EQ(t.sql, "update A set x=$1 FROM B b WHERE (b.id=a.id) AND (b.y=$2 and z=$3)");
    ASSERT_EQ(t.slots.size(), 3u);
    EXPECT_EQ(t.slots[0].from, From::Param);
    EXPECT_EQ(t.slots[0].index, 0);
    EXPECT_EQ(t.slots[1].index, 1);
    EXPECT_EQ(t.slots[2].from, From::Identity);

    const auto lifted = Translate("select a from T where b='x''y' and c=? and d like '王%'", Dialect::Postgres);
    ASSERT_TRUE(lifted->lifted);
    // The index in a slot counts within its own source: $1 is literal 0, $2 is the caller's
    // parameter and $3 is literal 1. Binding by the position in the statement instead would look
    // for a third literal.
    EXPECT_EQ(*lifted->lifted, "select a from T where b=$1 and c=$2 and d ILIKE $3");
    EXPECT_EQ(lifted->literals, (std::vector<std::string>{"x'y", "王%"}));
    ASSERT_EQ(lifted->lifted_slots.size(), 3u);
    EXPECT_EQ(lifted->lifted_slots[0].from, From::Literal);
    EXPECT_EQ(lifted->lifted_slots[0].index, 0);
    EXPECT_EQ(lifted->lifted_slots[1].from, From::Param);
    EXPECT_EQ(lifted->lifted_slots[2].index, 1);
    // Texts inside literals and names are not parameters.
    EXPECT_EQ(TranslateUncached("select '$?P0 ?', [a?] from T where x=?", Dialect::Postgres).sql,
              "select '$?P0 ?', \"a?\" from T where x=$1");
}

// A GROUP BY repeats expressions of the select list: their literals stay in the text, or the
// two would be different parameters.
TEST(PostgresDialect, AGroupedStatementKeepsItsLiterals) {
    // With lifting, the two 'x' would become $1 and $2, and PostgreSQL would no longer see the
    // selected CASE as the grouped one.
    const auto grouped = Translate("select case when a='x' then 1 end, count(*) from T group by case when a='x' then 1 end",
                                   Dialect::Postgres);
    EXPECT_TRUE(grouped->keeps_literals);
    EXPECT_FALSE(grouped->lifted);
    EXPECT_NE(grouped->sql.find("a='x'"), std::string::npos);
    // Grouped by columns only: the literals lift as elsewhere.
    const auto by_columns = Translate("select '库存：'+Code, sum(Q) from (select Code, Q from T where K='y') D group by Code",
                                      Dialect::Postgres);
    EXPECT_FALSE(by_columns->keeps_literals);
    EXPECT_TRUE(by_columns->lifted);
}

// What the database's lower-case names are given back as: the aliases the select lists spell.
TEST(PostgresDialect, TheAliasesOfEverySelectListAreKept) {
    const Translation t = TranslateUncached(
        "select T.ID, T.Code as ItemCode, x AliasNoAs, y as [Quoted Name], [Bare] from (select ID, Name as Inner1 from U) T",
        Dialect::Postgres);
    // Put into a map so that the comparison does not depend on the order in which the aliases were
    // collected, inner query or outer query first.
    std::map<std::string, std::string> names(t.names.begin(), t.names.end());
    // Columns named without an alias (T.ID, [Bare]) are called as the schema spells them.
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {"itemcode", "ItemCode"}, {"aliasnoas", "AliasNoAs"}, {"quoted name", "Quoted Name"}, {"inner1", "Inner1"}}));
    // Unlike the alias pairs above, this list has one entry for each column: the qualifier of T.ID
    // is dropped, and an expression without an alias holds its place with an empty name.
    EXPECT_EQ(ResultNames("select T.ID, T.Code as ItemCode, count(*) from T"),
              (std::vector<std::string>{"ID", "ItemCode", ""}));
}

}  // namespace
}  // namespace orvane::db
