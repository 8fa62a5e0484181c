#pragma once
// Microsoft SQL Server through unixODBC (FreeTDS driver by default); runs the T-SQL unchanged.

#include <memory>
#include <string>

#include "server/db/database.h"

namespace orvane::db::odbc {

// Where the FreeTDS driver library lies when no driver of that name is registered.
inline constexpr const char* kFreeTdsLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// The connection string for config (the password included: never log it).
std::string ConnectionString(const Config& config, const std::string& driver);

// Raises DbError(Kind::Connect) with the driver's message when the server cannot be reached.
std::unique_ptr<Connection> ConnectOdbc(const Config& config);

}  // namespace orvane::db::odbc
