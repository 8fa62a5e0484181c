#include "server/commands/queries.h"

#include <strings.h>

#include "server/commands/common.h"
#include "server/commands/condition_guard.h"
#include "server/commands/packet.h"

namespace orvane::server {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using protocol::WriteLog;

namespace {

// How one query command reads its request and what it answers.
struct QuerySpec {
    const char* name;
    Script script;
    std::vector<const char*> labels;  // log label of each request value, in order
    std::vector<int> conditions;      // request values that carry client-built conditions
    std::vector<int> client_texts;    // values left empty when the definition's tables are learnt
    bool has_hiding;
    bool report;  // record sets and cross tabs: the longer time limit
};

// The script's statement for these request values; "ErrSql" refuses.
std::string Statement(Call& call, const QuerySpec& spec, const std::vector<std::string>& args, int* hiding) {
    WriteLog("RecordToVariant");
    const auto results = CallExtScript(call.site->scripts, spec.script, args);
    WriteLog("执行函数");
    if (results.empty()) throw CommandError("扩展脚本没有返回查询语句");
    const std::string sql = results[0].Text();
    WriteLog("Tmpsql:" + sql);
    if (hiding) {
        *hiding = results.size() > 1 ? results[1].ToInt() : 0;
        if (spec.has_hiding) WriteLog("Hiding:" + std::to_string(*hiding));
    }
    if (strcasecmp(sql.c_str(), "ErrSql") == 0) throw CommandError("错误的数据库操作");
    return sql;
}

// The tables the definition reads on its own, without any text of the client's: a query may
// read those and no others. Learnt once per definition; nothing where the database cannot tell
// or the definition cannot run without the client's values.
DefinitionTables::Tables TablesOf(Call& call, const QuerySpec& spec, std::vector<std::string> args,
                                  db::Connection& c) {
    const std::string key = std::string(spec.name) + "\n" + protocol::LowerAscii(args[0]);
    DefinitionTables::Tables tables;
    if (call.site->definition_tables.Get(key, tables)) return tables;
    for (int i : spec.client_texts) args[static_cast<std::size_t>(i)].clear();
    try {
        if (auto read = c.TablesRead(Statement(call, spec, args, nullptr)))
            tables = std::make_shared<const std::set<std::string>>(std::move(*read));
    } catch (const std::exception& e) {
        WriteLog(std::string("Exception:") + e.what());
        return nullptr;  // tried again next time
    }
    call.site->definition_tables.Put(key, tables);
    return tables;
}

TTransfeParams RunQuery(Call& call, const QuerySpec& spec) {
    WriteLog(spec.name);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < spec.labels.size(); ++i) {
        args.push_back(call.Arg(i));
        WriteLog(spec.labels[i] + args.back());
    }
    for (int i : spec.conditions) CheckCondition(args[static_cast<std::size_t>(i)]);
    // A sub-list whose Param1 is the client's condition on its items.
    if (call.definition && call.definition->condition) CheckCondition(args[2]);

    int hiding = 0;
    const std::string sql = Statement(call, spec, args, &hiding);
    const Settings& s = call.ctx.settings;
    auto conn = Borrow(call);
    db::QueryLimits limits;
    limits.deadline = std::chrono::steady_clock::now() +
                      std::chrono::seconds(spec.report ? s.ReportTimeoutSeconds : s.QueryTimeoutSeconds);
    limits.tables = TablesOf(call, spec, args, conn.connection());
    protocol::Bytes packet;
    std::int64_t rows = 0;
    try {
        db::LimitsScope bounded(conn.connection(), limits);
        auto cursor = conn.connection().Open(sql);
        packet = DataSetToStream(*cursor, s.CodePage,
                                 {s.MaxAnswerRows, static_cast<std::size_t>(s.MaxAnswerBytes)});
        rows = cursor->RowNumber();
    } catch (const db::DbError& e) {
        if (e.kind() == db::DbError::Kind::Timeout) throw CommandError("查询时间超过限制，请缩小查询条件");
        if (e.kind() == db::DbError::Kind::Denied) throw CommandError("查询条件不合法");
        throw;
    }
    WriteLog("RecordCount:" + std::to_string(rows));
    TTransfeParams out{protocol::StreamToVariant(std::move(packet))};
    if (spec.has_hiding) out.push_back(TTransfeParam::Integer(hiding));
    return protocol::Success(std::move(out));
}

}  // namespace

TTransfeParams GetPage(Call& call) {
    static const QuerySpec spec{"GetPage", Script::GetPage, {"PageName:", "SearchStr:"}, {1}, {1}, false, false};
    return RunQuery(call, spec);
}

TTransfeParams GetSearch(Call& call) {
    static const QuerySpec spec{"GetSearch",
                                Script::GetSearch,
                                {"SearchName:", "Range:", "ActMode:", "Condition1:", "Condition2:", "KeyValue:"},
                                {},
                                {1, 2, 3, 4, 5},
                                false,
                                false};
    return RunQuery(call, spec);
}

TTransfeParams GetRs(Call& call) {
    static const QuerySpec spec{
        "GetRs", Script::GetRs, {"RsName", "SearchStr", "ParamDate", "ParamTop"}, {1}, {1}, true, true};
    return RunQuery(call, spec);
}

TTransfeParams GetPivotRs(Call& call) {
    static const QuerySpec spec{
        "GetPivotRs", Script::GetPivotRs, {"RsName", "SearchStr", "ParamSub"}, {1}, {1}, false, true};
    return RunQuery(call, spec);
}

TTransfeParams GetSublist(Call& call) {
    static const QuerySpec spec{
        "GetSublist", Script::GetSublist, {"SublistName", "MainID", "Param1", "Param2"}, {}, {2, 3}, true, false};
    return RunQuery(call, spec);
}

}  // namespace orvane::server
