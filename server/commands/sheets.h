#pragma once
// Single records through the site's sheet statements, daily serials and the audit chain.

#include <string>

#include "server/db/database.h"
#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams GetSingleSheet(Call& call);
protocol::TTransfeParams AddSingleSheet(Call& call);
protocol::TTransfeParams CorSingleSheet(Call& call);
protocol::TTransfeParams DelSingleSheet(Call& call);

// The next serial of a table: yyyymmdd + SnPre + the day's sequence padded to width digits,
// issued in a transaction of its own that locks the table's counter row.
std::string MakeSN(Call& call, const std::string& table, int width = 4);

// Appends the audit row on the caller's connection and transaction, chained to the previous
// row by ChainHash = SHA-256(previous ChainHash + the row's fields).
void HandleLog(db::Connection& c, const std::string& table, const std::string& action, const std::string& handle_id,
               const std::string& handle_sql, const std::string& handler);

// The chain hash of one audit row.
std::string AuditChainHash(const std::string& previous, const std::string& table, const std::string& action,
                           const std::string& handle_id, const std::string& handle_sql, const std::string& handler);

// Walks the audit chain in ID order; returns "" when intact, otherwise a line naming the first
// row that does not fit.
std::string VerifyAuditChain(db::Connection& c);

}  // namespace orvane::server
