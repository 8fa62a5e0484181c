/*
 * Chooses the backend that opens a new connection by the configured driver name, ignoring case, so
 * "SQLite" and "sqlite" are the same.
 */
#include <strings.h>

#include "server/db/database.h"
#include "server/db/odbc/odbc_connection.h"
#include "server/db/postgresql/pg_connection.h"
#include "server/db/sqlite/sqlite_connection.h"

namespace orvane::db {

std::unique_ptr<Connection> Connect(const Config& config) {
    if (strcasecmp(config.driver.c_str(), "sqlite") == 0) return sqlite::ConnectSqlite(config);
    if (strcasecmp(config.driver.c_str(), "mssql") == 0) return odbc::ConnectOdbc(config);
    if (strcasecmp(config.driver.c_str(), "postgresql") == 0) return postgresql::ConnectPostgres(config);
    // An unknown or empty name carries the connect-failure kind, so callers can handle both alike.
    throw DbError("未知的数据库驱动: " + config.driver, DbError::Kind::Connect);
}

}  // namespace orvane::db
