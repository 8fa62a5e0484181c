// The query commands with scripts of the test's own on the demo database.

#include <gtest/gtest.h>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// A script's catalogue: every logged-in user may read the named definitions of the kind.
std::string Readable(const std::string& kind, const std::vector<std::string>& names) {
    // Each name becomes one Lua table entry: {"0", "3"} gives ['0'] = {read = {'*'}},['3'] = {read
    // = {'*'}}, and Lua accepts the comma left at the end. The bracketed, quoted form keeps a name
    // such as 0 a string key and not a number. Names are pasted unescaped, so one with a quote in
    // it would break the script.
    std::string entries;
    for (const auto& n : names) entries += "['" + n + "'] = {read = {'*'}},";
    return "\nfunction Catalogue() return {" + kind + " = {" + entries + "}} end\n";
}

// Scripts that return what the request names.
const std::map<std::string, std::string> kScripts = {
    {"GetPage", R"(function GetPage(name, search)
        if name == 'lower' then return 'errsql' end
        if name == 'upper' then return 'ERRSQL' end
        if name == 'literal' then return "select 'ErrSql' as Marker" end
        if name == 'int' then return 42 end
        if name == 'bad' then return 'select Name frm DictDepartment' end
        if name == 'empty' then return "select Name as 名称 from DictDepartment where 1=0" end
        if name == 'echo' then return "select '" .. search .. "' as Search" end
        return "select ID, Name as 部门名称 from DictDepartment " .. search .. " order by ID"
      end)" + Readable("GetPage", {"lower", "upper", "literal", "int", "bad", "empty", "echo", "dept"})},
    {"GetRs", R"(function GetRs(name, search, date, top)
        if name == 'one' then return 'select 1 as A' end
        return 'select 1 as A', tonumber(name)
      end)" + Readable("GetRs", {"0", "3", "one"})},
    {"GetSublist", R"(function GetSublist(name, main, p1, p2)
        return 'select Name from BaseOffice where DepartmentID=' .. main, 2
      end)" + Readable("GetSublist", {"offices"})},
};

// The scripts' definitions of their own come after the site's, so they are the ones that count.
class Queries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(site_.Login().empty()); }
    Answer Call(const std::string& cmd, TTransfeParams in) { return site_.Call(cmd, in); }
    std::string ReadLog() { return site_.server().ReadLog(); }
    // Takes the rows from the second value of the answer. A function that returns a value cannot
    // use ASSERT, so a failed call is reported by EXPECT and gives back a data set without columns
    // or rows; the caller's checks then run on that.
    protocol::TDataSet Rows(const Answer& a) {
        protocol::TDataSet ds;
        EXPECT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        if (protocol::IsSuccess(a.out)) protocol::StreamToDataSet(a.out.at(1).Text, ds);
        return ds;
    }
    SiteServer site_{"[Host]\nIsLog=1\n", kScripts};
};

TEST_F(Queries, RefusalMarkerInAnyCaseRunsNoSqlButALiteralIsRun) {
    const auto before = ReadLog().size();
    for (const char* name : {"lower", "upper"}) {
        EXPECT_EQ(Message(Call("GetPage", {S(name), S("")})), "错误的数据库操作") << name;
    }
    // A query that ran leaves a RecordCount: line even when it finds no rows, as the next test
    // shows, so finding none after the mark means that neither call got as far as a query.
    EXPECT_EQ(ReadLog().substr(before).find("RecordCount:"), std::string::npos);
    auto ds = Rows(Call("GetPage", {S("literal"), S("")}));
    ASSERT_EQ(ds.RecordCount(), 1u);
    EXPECT_EQ(ds.FieldByName("Marker").AsString(), "ErrSql");
}

TEST_F(Queries, ConditionsReachTheScriptAndRowsComeBack) {
    auto all = Rows(Call("GetPage", {S("dept"), S("")}));
    EXPECT_GT(all.RecordCount(), 2u);
    // The counts are compared with each other, not with fixed numbers: the condition has to keep
    // some rows and drop others.
    auto some = Rows(Call("GetPage", {S("dept"), S("Where Name like '%科室%'")}));
    EXPECT_LT(some.RecordCount(), all.RecordCount());
    EXPECT_GT(some.RecordCount(), 0u);
    EXPECT_EQ(Message(Call("GetPage", {S("dept"), S("Where 1=1; delete from BaseUser")})), "查询条件不合法");
    // In Lua, joining nil to a string is an error, so a nil search would fail the call; the empty
    // string gives select '' as Search and one row with an empty field.
    EXPECT_EQ(Rows(Call("GetPage", {S("echo"), S("")})).FieldByName("Search").AsString(), "");  // "" not nil

    const auto before = ReadLog().size();
    auto empty = Rows(Call("GetPage", {S("empty"), S("")}));
    EXPECT_EQ(empty.RecordCount(), 0u);
    EXPECT_GE(empty.FindColumn("名称"), 0);
    EXPECT_NE(ReadLog().substr(before).find("RecordCount:0\r\n"), std::string::npos);
}

TEST_F(Queries, DatabaseAndScriptErrorsAnswerTheirTextAndTheServerGoesOn) {
    const Answer bad = Call("GetPage", {S("bad"), S("")});
    ASSERT_TRUE(protocol::IsFailure(bad.out));
    EXPECT_NE(Message(bad).find("syntax"), std::string::npos) << Message(bad);
    const Answer num = Call("GetPage", {S("int"), S("")});
    EXPECT_TRUE(protocol::IsFailure(num.out));
    // The script returned the number 42, which was taken on as the SQL text 42. The line end in
    // the search keeps a longer number such as 420 from matching.
    EXPECT_NE(ReadLog().find("Tmpsql:42\r\n"), std::string::npos);
    // Every connection went back: 30 more calls than the pool has connections all succeed.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(protocol::IsSuccess(Call("GetPage", {S("dept"), S("")}).out)) << i;
    // No call is under way here, so a connection still missing was kept by one of the calls above,
    // the two failed ones included.
    const auto& pool = site_.server().daemon().Context().pool;
    EXPECT_EQ(pool->FreeCount(), pool->Size());
}

TEST_F(Queries, HidingIsTheThirdValueOfRecordSetsAndSublists) {
    const Answer rs = Call("GetRs", {S("0"), S(""), S(""), S("-1")});
    // An answer with Hiding has three values, the rows at index 1 and Hiding at index 2. The size
    // is asserted first because the lines below index without a check.
    ASSERT_EQ(rs.out.size(), 3u) << Message(rs);
    EXPECT_EQ(rs.out[2].DataKind, protocol::DKInteger);
    EXPECT_EQ(rs.out[2].Number, 0);
    EXPECT_EQ(Call("GetRs", {S("3"), S(""), S(""), S("")}).out.at(2).Number, 3);
    const Answer one = Call("GetRs", {S("one"), S(""), S(""), S("")});  // a single result: Hiding 0
    ASSERT_EQ(one.out.size(), 3u);
    EXPECT_EQ(one.out[2].Number, 0);
    const Answer sub = Call("GetSublist", {S("offices"), S("1"), S(""), S("")});
    ASSERT_EQ(sub.out.size(), 3u) << Message(sub);
    EXPECT_EQ(sub.out[2].Number, 2);
}

// Every query has a budget: rows and bytes of its answer, and time (a report has longer).
TEST(QueryBudget, AnswersBeyondTheBudgetAreRefusedAndTheServerGoesOn) {
    // Each GetPage statement breaks one limit. Any name but big and wide falls through to the last
    // one: counting the fourfold product of BaseFunction goes through n to the fourth combinations
    // but answers a single short row, so the row and byte limits cannot stop it.
    const std::map<std::string, std::string> scripts = {
        {"GetPage", R"(function GetPage(name, search)
            if name == 'big' then return "select ID, Name, Memo from DictDepartment" end
            if name == 'wide' then return "select top 4 ID, '" .. string.rep('x', 6000) .. "' as Pad from BaseFunction" end
            return "select count(*) as N from BaseFunction a, BaseFunction b, BaseFunction c, BaseFunction d"
          end)" + Readable("GetPage", {"big", "wide", "slow"})},
        {"GetRs", R"(function GetRs(name) return "select 1 as A" end)" + Readable("GetRs", {"one"})},
    };
    SiteServer site("[Host]\nMaxAnswerRows=5\nMaxAnswerBytes=10000\nQueryTimeout=1\n", scripts);
    ASSERT_FALSE(site.Login().empty());
    auto call = [&](const std::string& cmd, const std::string& name) {
        TTransfeParams in{S(name), S("")};
        if (cmd == "GetRs") in.insert(in.end(), {S(""), S("")});
        return site.Call(cmd, in);
    };
    EXPECT_EQ(Message(call("GetPage", "big")), "查询结果过大，请缩小查询条件");   // 6 rows > 5
    // Four rows pass the row limit of 5, so this refusal can come from the byte limit alone: 4
    // times 6000 is 24000, above 10000.
    EXPECT_EQ(Message(call("GetPage", "wide")), "查询结果过大，请缩小查询条件");  // 4 rows of 6000 bytes > 10 KB
    EXPECT_EQ(Message(call("GetPage", "slow")), "查询时间超过限制，请缩小查询条件");
    // The connection that was interrupted serves the next command.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(protocol::IsSuccess(call("GetRs", "one").out)) << i;
}

}  // namespace
}  // namespace orvane::test
