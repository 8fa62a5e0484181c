// Site scripts: key derivation, the cipher of .ext files, the Lua call and the condition guard.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "server/commands/condition_guard.h"
#include "server/host/context.h"
#include "server/host/ext_script.h"
#include "tests/support/test_server.h"

namespace orvane::server {
namespace {

// Checks the Lua site scripts from the file on disk to the value a command receives, and the guard
// on query conditions sent by clients. Most script tests write sources to a temporary folder, load
// them with the default key through the Load helper, and run them with CallExtScript, looking at
// results, errors and isolation between calls. The reload test does the same through a running
// server and follows its log, and the cipher test runs the command line tool against the
// in-process decipher function. The guard tests use no scripts: they feed lists of conditions to
// IsSafeCondition, one to be accepted and one to be refused.
std::string Hex(const std::string& b) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // The loop variable has to be unsigned: as a signed char, 0xAA would be -86 and index before
    // the digit table. The high half goes first, so 0x2A gives "2A".
    for (unsigned char c : b) out += {d[c >> 4], d[c & 15]};
    return out;
}

TEST(ScriptKey, TigerDigestMatchesThePublishedVectors) {
    // The key is the raw digest of 24 bytes, hence 48 hex digits. The digits also pin the order of
    // the bytes, which existing script files depend on.
    EXPECT_EQ(Hex(ScriptCipherKey("abc")), "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93");
    EXPECT_EQ(Hex(ScriptCipherKey("")), "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3");
}

// Scripts loaded from a temporary Ext folder.
ExtScripts Load(const test::TempDir& dir, const std::map<std::string, std::string>& sources) {
    // The map need not name every script: the next test supplies GetRs alone and can still call
    // GetPage, which answers with a single value.
    test::WriteScripts(dir.path(), sources);
    ExtScripts s;
    s.Load(dir.path().string(), kDefaultScriptKey);
    return s;
}

TEST(CallExtScript, ArgumentsAndResultsConvertAsTheCommandsUseThem) {
    test::TempDir dir;
    // The first argument selects the branch, so one script covers the result shapes. A name that
    // matches no branch runs off the end of the function and returns nothing at all.
    const auto scripts = Load(dir, {
        {"GetRs", "function GetRs(name, s, d, top)\n"
                  "  if name == 'int' then return 42 end\n"
                  "  if name == 'pair' then return 'select 1', 3 end\n"
                  "  if name == 'args' then return name .. '|' .. s .. '|' .. tostring(d) .. '|' .. top end\n"
                  "  if name == 'mixed' then return 1.5, true, nil, {1, 'b'} end\n"
                  "end"},
    });
    auto r = CallExtScript(scripts, Script::GetRs, {"int", "", "", ""});
    ASSERT_EQ(r.size(), 1u);
    // A whole number turns into text without a decimal part, as needed where the result is placed
    // in a statement.
    EXPECT_EQ(r[0].Text(), "42");

    r = CallExtScript(scripts, Script::GetRs, {"pair", "", "", ""});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].ToInt(), 3);

    // Empty values arrive as empty strings, never nil.
    r = CallExtScript(scripts, Script::GetRs, {"args", "", "", "-1"});
    EXPECT_EQ(r.at(0).Text(), "args|||-1");

    r = CallExtScript(scripts, Script::GetRs, {"mixed", "", "", ""});
    // The nil in the middle keeps its place, so the values after it do not shift. The Lua table
    // arrives as one value whose items count from 0, which puts 'b' at index 1.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].kind, ScriptValue::Kind::Number);
    EXPECT_EQ(r[1].kind, ScriptValue::Kind::Bool);
    EXPECT_EQ(r[2].kind, ScriptValue::Kind::Nil);
    ASSERT_EQ(r[3].items.size(), 2u);
    EXPECT_EQ(r[3].items[1].Text(), "b");

    // Returning nothing gives an empty list, which differs from the single Nil value that an
    // explicit nil would leave.
    EXPECT_TRUE(CallExtScript(scripts, Script::GetRs, {"none", "", "", ""}).empty());
    EXPECT_TRUE(CallExtScript(scripts, Script::GetPage, {"x", ""}).size() == 1);  // the refusing stub
}

TEST(CallExtScript, ErrorsCarryTheLuaMessageAndAMissingFunctionGivesNothing) {
    test::TempDir dir;
    // The GetRs source here does not compile, yet loading the set succeeds; the error surfaces
    // only when that script is called.
    const auto scripts = Load(dir, {
        {"GetPage", "function GetPage(a, b) error('bad page ' .. a) end"},
        {"GetRs", "function GetRs( return end"},
        {"GetSublist", "x = 1"},
    });
    try {
        CallExtScript(scripts, Script::GetPage, {"P1", ""});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // Searched for and not compared whole, because Lua puts the chunk name and line in front
        // of the message.
        EXPECT_NE(std::string(e.what()).find("bad page P1"), std::string::npos) << e.what();
    }
    EXPECT_THROW(CallExtScript(scripts, Script::GetRs, {"", "", "", ""}), std::runtime_error);
    // The chunk runs and sets x but defines no function of the script's name, and that counts as
    // no result, not as an error.
    EXPECT_TRUE(CallExtScript(scripts, Script::GetSublist, {"", "", "", ""}).empty());
}

// The first call compiles the deciphered source and later calls load the kept chunk: every
// call must behave the same, errors included (a chunk that does not compile is never kept).
TEST(CallExtScript, LaterCallsBehaveAsTheFirst) {
    test::TempDir dir;
    // The calls counter is a global raised when the chunk runs, so it would reach 2 if a later
    // call ran the chunk again in a state already used.
    const auto scripts = Load(dir, {
        {"GetPage", "calls = (calls or 0) + 1\n"
                    "function GetPage(name, n)\n"
                    "  if name == 'fail' then error('bad page ' .. name) end\n"
                    "  local t, parts = {}, {}\n"
                    "  for i = 1, tonumber(n) do t[i] = string.rep('x', i % 300) end\n"
                    "  for i = 1, tonumber(n), 997 do parts[#parts + 1] = #t[i] end\n"
                    "  return calls .. ':' .. table.concat(parts, ',') .. ':' .. #table.concat(t)\n"
                    "end"},
        {"GetRs", "function GetRs( return end"},
    });
    // Turns the outcome into a string so that the errors of different calls can be compared whole,
    // position included.
    auto error_of = [&](Script which, const std::vector<std::string>& args) {
        try {
            CallExtScript(scripts, which, args);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // This failing call is the first use of GetPage, so the rounds below already run from what it
    // left behind.
    const std::string run_error = error_of(Script::GetPage, {"fail", "0"});
    const std::string compile_error = error_of(Script::GetRs, {"", "", "", ""});
    EXPECT_NE(run_error.find("GetPage.ext\"]:3: bad page fail"), std::string::npos) << run_error;
    EXPECT_NE(compile_error.find("GetRs.ext\"]:1:"), std::string::npos) << compile_error;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Blocks of every size class and beyond, grown and freed by the collector.
        EXPECT_EQ(CallExtScript(scripts, Script::GetPage, {"big", "5000"}).at(0).Text(),
                  "1:1,98,195,292,89,186:737700");
        EXPECT_EQ(error_of(Script::GetPage, {"fail", "0"}), run_error);
        EXPECT_EQ(error_of(Script::GetRs, {"", "", "", ""}), compile_error);
    }
}

// A call may change whatever the script reaches at the top level, finish or fail halfway: the
// next call on the same thread still sees the state exactly as the script's chunk left it.
TEST(CallExtScript, NothingAWriteOrAFailureLeavesIsSeenByTheNextCall) {
    test::TempDir dir;
    // The script records what it sees before it changes anything, so the returned text describes
    // the state the call was given. Putting back the names in _G would not be enough: 'library'
    // alters tables those names refer to, and 'strings' alters the metatable that all strings
    // share, which no global name points to.
    const auto scripts = Load(dir, {
        {"GetPage", "Pages = {a = 'A'}\n"
                    "function Helper() return 'helper' end\n"
                    "function GetPage(how, _)\n"
                    "  local seen = table.concat({tostring(leaked), tostring(Pages.b), Helper(),\n"
                    "    tostring(string.upper ~= nil), tostring(getmetatable(_G) ~= nil),\n"
                    "    tostring(('x'):rep(2)), tostring(math.pi > 3), tostring(Pages ~= nil)}, ',')\n"
                    "  if how == 'global' then leaked = 1 end\n"
                    "  if how == 'replace' then Helper = function() return 'changed' end; Pages = {b = 'B'} end\n"
                    "  if how == 'remove' then Pages = nil end\n"
                    "  if how == 'library' then string.upper = nil; math.pi = 0 end\n"
                    "  if how == 'meta' then setmetatable(_G, {__index = function() return 'm' end}) end\n"
                    "  if how == 'strings' then getmetatable('').__index = {rep = function() return '?' end} end\n"
                    "  if how == 'fail' then leaked = 2; Helper = nil; error('halfway') end\n"
                    "  return seen\n"
                    "end"},
    });
    // In order: no leaked global, no Pages.b, the original Helper, string.upper present, no
    // metatable on _G, a working rep method, an intact math.pi and Pages present.
    const std::string clean = "nil,nil,helper,true,false,xx,true,true";
    for (const char* how : {"global", "replace", "remove", "library", "meta", "strings", "fail"}) {
        SCOPED_TRACE(how);
        // Only 'fail' is meant to throw. Any other case that throws lands in the handler and fails
        // the comparison with its name there.
        try {
            EXPECT_EQ(CallExtScript(scripts, Script::GetPage, {how, ""}).at(0).Text(), clean);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(how), "fail");
            EXPECT_NE(std::string(e.what()).find("halfway"), std::string::npos) << e.what();
        }
        // "look" matches no branch, so this call only reports; it must find the same state after a
        // completed change as after an error halfway.
        EXPECT_EQ(CallExtScript(scripts, Script::GetPage, {"look", ""}).at(0).Text(), clean);
    }
}

TEST(CallExtScript, ConcurrentCallsNeverShareGlobals) {
    test::TempDir dir;
    // The idle loop widens the time between writing the global and reading it back, which gives
    // calls sharing a state a chance to overwrite each other's name.
    const auto scripts = Load(dir, {
        {"GetPage", "function GetPage(name, s)\n"
                    "  local before = seen\n"
                    "  seen = name\n"
                    "  for i = 1, 20000 do local _ = i * 2 end\n"
                    "  return tostring(before) .. ':' .. seen\n"
                    "end"},
    });
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < 8; ++i) {
        // The async policy forces real threads; with the default one the calls could be put off
        // until get and run one by one. The scripts are captured by reference, which holds because
        // the futures are declared later and wait for their calls when destroyed.
        calls.push_back(std::async(std::launch::async, [&scripts, i] {
            return CallExtScript(scripts, Script::GetPage, {"n" + std::to_string(i), ""}).at(0).Text();
        }));
    }
    // The nil shows that no earlier call's global was visible, and the name after it that no other
    // call replaced this one's.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[i].get(), "nil:n" + std::to_string(i));
}

TEST(CallExtScript, ScriptsHaveTheTextLibrariesAndNoFilesProcessesOrLoaders) {
    test::TempDir dir;
    const auto scripts = Load(dir, {
        {"GetRs", "function GetRs()\n"
                  "  local t = {}\n"
                  "  for w in string.gmatch('b a c', '%a') do table.insert(t, string.upper(w)) end\n"
                  "  table.sort(t)\n"
                  "  local ok = pcall(error, 'x')\n"
                  "  return string.format('%s|%d|%s|%s', table.concat(t, ','), math.floor(math.max(2.5, 1)),\n"
                  "                       tostring(ok), type(setmetatable({}, {})))\n"
                  "end"},
    });
    // Each part exercises a library: the sorted upper-case letters, floor of max(2.5, 1) giving 2,
    // pcall catching the error as false, and setmetatable returning its table.
    EXPECT_EQ(CallExtScript(scripts, Script::GetRs, {"", "", "", ""}).at(0).Text(), "A,B,C|2|false|table");

    // Each expression in a script of its own: every one fails and leaves nothing behind.
    const std::string marker = (dir.path() / "written").string();
    // One script per expression, since the first error would end a shared script and leave the
    // rest untried. A working os.exit would end the test program itself, so it comes last.
    for (const std::string& expression : {
             "io.open('" + marker + "', 'w')",
             std::string("io.write('x')"),
             "os.execute('touch " + marker + "')",
             std::string("os.getenv('HOME')"),
             std::string("require('io')"),
             std::string("package.loadlib('libc.so.6', 'system')"),
             std::string("debug.getinfo(1)"),
             std::string("load(function() return nil end)"),
             std::string("loadstring('return 1')()"),
             std::string("loadfile('/etc/hostname')()"),
             std::string("dofile('/etc/hostname')"),
             std::string("os.exit(3)"),
         }) {
        SCOPED_TRACE(expression);
        test::TempDir one;
        const auto s = Load(one, {{"GetRs", "function GetRs() return " + expression + " end"}});
        EXPECT_THROW(CallExtScript(s, Script::GetRs, {"", "", "", ""}), std::runtime_error);
    }
    // An exception alone would not show that nothing happened before it, so the file system is
    // looked at as well.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A running server takes changed script files without a restart; a call that started before
// keeps its scripts, and a set that does not load leaves the previous one serving.
TEST(ScriptReload, ChangedFilesServeTheNextCallAndABrokenSetIsNotTaken) {
    // GetRs takes any number of arguments, which lets the calls below pass an empty list.
    auto version = [](const std::string& v) {
        return std::map<std::string, std::string>{
            {"GetRs", "function GetRs(...) return '" + v + "' end\nfunction Catalogue() return {} end"}};
    };
    // The log is switched on because the test learns of a finished reload only from the lines
    // written there. The callback places version v1 in the server's folder, and the first
    // assertion checks that it is being served.
    test::TestServer server("[Host]\nIsLog=1\n", false, [&](const std::filesystem::path& dir) {
        test::WriteScripts(dir / "Ext", version("v1"));
    });
    ServerContext& ctx = server.daemon().Context();
    // Asks for the site anew on each call, so it sees a replaced set at once, unlike the copy of
    // the pointer kept in in_flight.
    auto served = [&] { return CallExtScript(ctx.Site()->scripts, Script::GetRs, {}).at(0).Text(); };
    // Waits (at most ten seconds) until the log has grown by a line holding the text.
    auto await_log = [&](const std::string& text, std::size_t from) {
        // Looks only at text from the given offset on, so a line left by an earlier reload does
        // not count.
        for (int i = 0; i < 200 && server.ReadLog().find(text, from) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return server.ReadLog().find(text, from) != std::string::npos;
    };
    ASSERT_EQ(served(), "v1");
    // Stands for a call already running: while this is held, the old scripts must remain usable
    // after the server has moved on.
    const auto in_flight = ctx.Site();

    // Taken before the files change; read afterwards, it could already lie beyond the line being
    // waited for.
    std::size_t seen = server.ReadLog().size();
    test::WriteScripts(server.dir().path() / "Ext", version("v2"));
    ASSERT_TRUE(await_log("ExtReload at:", seen)) << server.ReadLog();
    EXPECT_EQ(served(), "v2");
    EXPECT_EQ(CallExtScript(in_flight->scripts, Script::GetRs, {}).at(0).Text(), "v1");

    seen = server.ReadLog().size();
    test::WriteScripts(server.dir().path() / "Ext", {{"GetRs", "function GetRs(... return 'v3' end"}});
    // Waiting matters most here: v2 is served before the broken set is noticed as well as after it
    // is turned down, so without the log line the next check would prove nothing.
    ASSERT_TRUE(await_log("ExtReload failed, the previous scripts serve on:", seen)) << server.ReadLog();
    EXPECT_EQ(served(), "v2");

    // A missing file is a broken set too.
    seen = server.ReadLog().size();
    std::filesystem::remove(server.dir().path() / "Ext" / "GetPage.ext");
    // The same words are already in the log from the broken source, so this only works with the
    // offset taken afresh just above.
    ASSERT_TRUE(await_log("ExtReload failed", seen)) << server.ReadLog();
    EXPECT_EQ(served(), "v2");
}

TEST(ExtCrypt, ToolRoundTripsAFileByteIdentical) {
    test::TempDir dir;
    const auto src = dir.path() / "s.lua", ext = dir.path() / "s.ext", back = dir.path() / "back.lua";
    const std::string source = "-- 中文注释\nfunction GetPage(a, b) return 'select 1' end\n";  // not a multiple of 8
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the tool opens it. Binary mode keeps the bytes unchanged for the comparison.
    std::ofstream(src, std::ios::binary) << source;
    const std::string tool = ORVANE_BIN_DIR "/orvane-extcrypt";
    // The tool is given no key, and the last check deciphers its output with the default key, so
    // both must use the same one.
    ASSERT_EQ(std::system((tool + " encrypt " + src.string() + " " + ext.string()).c_str()), 0);
    ASSERT_EQ(std::system((tool + " decrypt " + ext.string() + " " + back.string()).c_str()), 0);
    std::ifstream e(ext, std::ios::binary), b(back, std::ios::binary);
    std::stringstream es, bs;
    es << e.rdbuf();
    bs << b.rdbuf();
    // The cipher adds no padding or header, even for a source that does not fill its last block.
    EXPECT_EQ(es.str().size(), source.size());
    EXPECT_NE(es.str(), source);
    EXPECT_EQ(bs.str(), source);
    EXPECT_EQ(DecipherScript(ScriptCipherKey(kDefaultScriptKey), es.str()), source);
}

TEST(ConditionGuard, EveryShapeTheClientBuildsPasses) {
    // Words that would be refused elsewhere are allowed inside a literal or a bracketed name, as
    // in '%select%' and [select]. An empty condition passes, and so does one with nothing but an
    // order by. Extend this list together with the screens, because a new shape that the guard
    // does not know is refused.
    const char* ok[] = {
        "",
        "Where 部门名称 like '%内科%'",
        "Where 姓名 like '%O''Neil%'",
        "Where 编码 = '001'",
        "Where ID=5",
        "Where 日期 between '2026-01-01' and '2026-12-31 23:59:59'",
        "Where 科室 in ('内科','外科') and (状态 = '启用' or 状态 = '')",
        "Where 日期 >= dateadd(day, -7, getdate())",
        "Where isnull(停用,0)=0 and 类型 <> '药品'",
        "Where 名称 like '%select%'",
        "Where 备注 like '%; drop table x --%'",
        "Where [部门名称] like N'%科%'",
        "Where 登记时间 >= '2026-12-14' And Kind = 'A'",
        "Where Code like '86%' order by Code",
        // The conditions the screens build.
        "Where IsMain=1 and IsHIS=1 And (DrugstoreMode=0 or DrugstoreMode=22)  And OnlyYb=0 ",
        "Where 1=1 and 住院病区='内科病区' and 在院状态='在院' and 姓名 like '%张%'",
        "where 余额<=-100 and 住院病区='内科病区'",
        "where 预警药库='西药库' and 有效期<dateadd(month,3,getdate())",
        "where 住院病区=3 and 医嘱登记日期='2026-12-14' and 审核状态='未审核'",
        " where 类别 in ('西药','中成药') and 住院编号 = 'ZY0001' and 日期 between '2026-12-01' and '2026-12-14'",
        "where 用药日期 between '2026-12-01' and '2026-12-14' and 药品统计项 like '%抗生素%'",
        "Where 病历类别='12' and 应用科室 in('','内科') and 应用人员 in('','张建国')",
        "Where 启用状态=1 and 查询药库='西药库' and (编码 like '%a%' or 名称 like '%a%')",
        "where MainID=12",
        "where 日期 >= convert(varchar(10), getdate(), 23) and cast(金额 as decimal(10,2)) > 0",
        "where 名称 not like '%x%' and 编码 not in ('1',-2) and 日期 not between '1' and '2' and 备注 is not null",
        "where not (金额 > 0 or -金额 < 5 * 2) and substring(编码,1,2)='01' and isnull(备注,'') <> ''",
        "order by 编码 desc, 名称",
        "Where [select] = 1",  // a bracketed name is a column, whatever its letters
    };
    for (const char* c : ok) EXPECT_TRUE(IsSafeCondition(c)) << c;
}

TEST(ConditionGuard, InjectionPayloadsAreRefused) {
    // The later rows hold no statement word, so looking for forbidden words would not be enough: a
    // comma that brings in a table, a join, an unknown function, a qualified column or a clause
    // left unfinished must be refused by its form. Quotes need care too: in 'x'' or 1=1 the
    // doubled quote keeps the literal open to the end, while 'x''' closes it and leaves the select
    // outside.
    const char* bad[] = {
        "Where 1=1; drop table BaseUser",
        "Where 1=1;",
        "Where 1=1 -- ",
        "Where 1=1 /* x */",
        "Where a='x' */",
        "Where 1=1 union select Password from BaseUser",
        "Where 1=1 UNION ALL SELECT 1",
        "Where 1=1 uNiOn sElEcT 1",
        "Where ID in (select ID from BaseUser)",
        "Where ID=1 or exists(select 1 from BaseUser)",
        "Where 1=1 exec xp_cmdshell 'dir'",
        "Where 1=1 execute('drop table x')",
        "Where xp_cmdshell('dir')=1",
        "Where sp_executesql(N'x')=1",
        "Where 1=1 waitfor delay '0:0:10'",
        "Where 1=1 shutdown",
        "Where 1=1 backup database ORVANE to disk='c:\\x'",
        "Where 1=1 restore database ORVANE",
        "Where 1=1 declare @x int",
        "Where 1=1 insert into BaseUser values (1)",
        "Where 1=1 update BaseUser set Password=''",
        "Where 1=1 delete from BaseUser",
        "Where 1=1 drop table BaseUser",
        "Where 1=1 alter table BaseUser add x int",
        "Where 1=1 create table x (a int)",
        "Where 1=1 truncate table HandleLog",
        "Where 1=1 grant all to public",
        "Where 1=1 revoke all from public",
        "Where 1=1 merge x using y on 1=1",
        "Where x in (1) into outfile",
        "Where a = 'unterminated",
        "Where a = 'x'' or 1=1",
        "Where a = 'x''' or 1=(select 1)",
        "Where 1=1 \"; drop",
        "Where a=`x`",
        "Where a=1 \\",
        "Where a = openrowset('SQLOLEDB','x';'y')",
        "Where a = opendatasource('x','y')",
        "Where a = openquery(x, 'y')",
        "Where 1=1 bulk insert x from 'y'",
        "Where 1=1 dbcc checkdb",
        "Where [a = 1",
        "Where 1=1\nselect 1",
        "Where 1=1\tunion\tselect 1",
        "Where a = 'x' ; ",
        "Where a = 'x'--'",
        "Where a = 1/**/union/**/select 1",
        "Where 1=1 Exec('x')",
        "Where 1=1 SHUTDOWN WITH NOWAIT",
        "Where a=(SELECT TOP 1 Password FROM BaseUser)",
        // Tables, joins and functions without a statement word.
        ", BaseUser",
        "Where 1=1, BaseUser",
        ", sqlite_master",
        ", pragma_database_list",
        "inner join DictUserGroup G on 1=1",
        "Where 1=1 inner join DictUserGroup G on 1=1",
        ", (values(hex(fts3_tokenizer('simple'))))",
        "Where hex(fts3_tokenizer('simple'))<>''",
        ", BaseFunction b, BaseFunction c order by 1 limit 3000000",
        "Where 1=1 order by 1 limit 3000000",
        "Where BaseUser.Password like '%'",
        "Where load_extension('x') is null",
        "Where @@version like '%'",
        "Where a = ?",
        "Where a in (select 1)",
        "Where a in (b)",
        "Where a like 'x' escape b",
        "Where convert(sql_variant, a) = 1",
        "Where dateadd(sqlite_master, 1, a) = 1",
        "Where a || 'x' = 'y'",
        "Where a not",
        "Where",
        "order by",
        "Where a = 1 order by a.b",
    };
    int refused = 0;
    for (const char* c : bad) {
        EXPECT_FALSE(IsSafeCondition(c)) << c;
        refused += !IsSafeCondition(c);
    }
    // Keeps the list from shrinking unnoticed; the loop alone would also pass with hardly any rows
    // left.
    EXPECT_GE(refused, 70);
    // The length is given because a view made from the bare literal would end at the first zero
    // byte and show the guard just "Where 1=1". The 25 covers the 24 written characters and the
    // terminating zero.
    EXPECT_FALSE(IsSafeCondition(std::string_view("Where 1=1\0; drop table x", 25)));
    try {
        // CheckCondition reports a refusal by throwing where IsSafeCondition returns false. The
        // message is compared whole, so it may not repeat any part of the condition.
        CheckCondition("Where 1=1; drop table x");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "查询条件不合法");
    }
}

}  // namespace
}  // namespace orvane::server
