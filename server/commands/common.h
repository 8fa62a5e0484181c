#pragma once
// What every command handler uses: fixed error texts, quoting, SQL logging, a pooled connection.

#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/envelope.h"
#include "protocol/log.h"
#include "server/db/database.h"
#include "server/host/command.h"
#include "server/host/context.h"
#include "server/host/pool.h"

namespace orvane::server {

// A T-SQL text literal: enclosed in single quotes, embedded quotes doubled.
std::string Quoted(std::string_view value);

// Logs label + sql when logging is on.
inline void LogSql(std::string_view label, const std::string& sql) {
    protocol::WriteLog(std::string(label) + sql);
}

// Raises "参数不合法" unless text is an integer (optionally signed).
long long RequireInteger(std::string_view text);

// Raises "权限不足" unless the caller's session grants the right code.
void RequireRight(const Call& call, const std::string& code);

// A connection borrowed from the pool for one command (opens the pool when needed).
PooledConnection Borrow(Call& call);

// The first row of a query, or nothing.
std::unique_ptr<db::Cursor> FirstRow(db::Connection& c, const std::string& sql,
                                     const std::vector<db::Param>& params = {});

// The index of a result column by name (ASCII case ignored); -1 when absent.
int ColumnIndex(const db::Cursor& cursor, std::string_view name);

}  // namespace orvane::server
