#pragma once
// Single records through the site's sheet statements and daily serials; every write leaves an
// audit row (server/commands/audit.h).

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

}  // namespace orvane::server
