#pragma once
// "GetConnDB": opens the database connection pool on a client's request.

#include "protocol/envelope.h"
#include "server/host/command.h"

namespace orvane::server {

inline constexpr const char* kConnDbFailure = "无法连接数据库服务器，请检查数据库服务器运行状态";

protocol::TTransfeParams GetConnDB(Call& call);

}  // namespace orvane::server
