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
    bool has_hiding;
};

TTransfeParams RunQuery(Call& call, const QuerySpec& spec) {
    WriteLog(spec.name);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < spec.labels.size(); ++i) {
        args.push_back(call.Arg(i));
        WriteLog(spec.labels[i] + args.back());
    }
    for (int i : spec.conditions) CheckCondition(args[static_cast<std::size_t>(i)]);

    WriteLog("RecordToVariant");
    const auto results = CallExtScript(call.ctx.scripts, spec.script, args);
    WriteLog("执行函数");
    if (results.empty()) throw CommandError("扩展脚本没有返回查询语句");
    const std::string sql = results[0].Text();
    WriteLog("Tmpsql:" + sql);
    const int hiding = results.size() > 1 ? results[1].ToInt() : 0;
    if (spec.has_hiding) WriteLog("Hiding:" + std::to_string(hiding));
    if (strcasecmp(sql.c_str(), "ErrSql") == 0) throw CommandError("错误的数据库操作");

    auto conn = Borrow(call);
    auto cursor = conn.connection().Open(sql);
    protocol::Bytes packet = DataSetToStream(*cursor, call.ctx.settings.CodePage);
    WriteLog("RecordCount:" + std::to_string(cursor->RowNumber()));
    TTransfeParams out{protocol::StreamToVariant(std::move(packet))};
    if (spec.has_hiding) out.push_back(TTransfeParam::Integer(hiding));
    return protocol::Success(std::move(out));
}

}  // namespace

TTransfeParams GetPage(Call& call) {
    static const QuerySpec spec{"GetPage", Script::GetPage, {"PageName:", "SearchStr:"}, {1}, false};
    return RunQuery(call, spec);
}

TTransfeParams GetSearch(Call& call) {
    static const QuerySpec spec{"GetSearch",
                                Script::GetSearch,
                                {"SearchName:", "Range:", "ActMode:", "Condition1:", "Condition2:", "KeyValue:"},
                                {},
                                false};
    return RunQuery(call, spec);
}

TTransfeParams GetRs(Call& call) {
    static const QuerySpec spec{"GetRs", Script::GetRs, {"RsName", "SearchStr", "ParamDate", "ParamTop"}, {1}, true};
    return RunQuery(call, spec);
}

TTransfeParams GetPivotRs(Call& call) {
    static const QuerySpec spec{"GetPivotRs", Script::GetPivotRs, {"RsName", "SearchStr", "ParamSub"}, {1}, false};
    return RunQuery(call, spec);
}

TTransfeParams GetSublist(Call& call) {
    static const QuerySpec spec{
        "GetSublist", Script::GetSublist, {"SublistName", "MainID", "Param1", "Param2"}, {}, true};
    return RunQuery(call, spec);
}

}  // namespace orvane::server
