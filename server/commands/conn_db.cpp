#include "server/commands/conn_db.h"

#include "protocol/codepage.h"
#include "protocol/log.h"
#include "server/host/context.h"

namespace orvane::server {

protocol::TTransfeParams GetConnDB(Call& call) {
    protocol::WriteLog("GetConnDB");
    try {
        if (!call.ctx.pool) throw db::DbError("没有配置数据库连接池", db::DbError::Kind::Connect);
        call.ctx.pool->ConnDB();
        return protocol::Success();
    } catch (const std::exception& e) {
        // The client gets the fixed text; the cause goes to the log, once.
        protocol::WriteLog("Exception:" + std::string(e.what()));
        return {protocol::TTransfeParam::Result(protocol::kResultFailed),
                protocol::TTransfeParam::String(protocol::FromUtf8(kConnDbFailure, call.ctx.settings.CodePage))};
    }
}

}  // namespace orvane::server
