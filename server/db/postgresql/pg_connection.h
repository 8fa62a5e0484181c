#pragma once
// PostgreSQL through libpq, fed with T-SQL translated to its dialect. The site's schema is made
// with unquoted (lower-case) names; result columns get their spelling back from the statement or
// the installed catalog.

#include <map>
#include <memory>
#include <string>

#include "server/db/database.h"

namespace orvane::db::postgresql {

// The connection keywords for config (the password included: never log them). Source is
// "host", "host:port", "[v6 address]:port" or a socket folder ("/run/postgresql").
std::map<std::string, std::string> ConnectionKeywords(const Config& config);

// Raises DbError(Kind::Connect) with the server's message when it cannot be reached.
std::unique_ptr<Connection> ConnectPostgres(const Config& config);

}  // namespace orvane::db::postgresql
