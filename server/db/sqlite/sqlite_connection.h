#pragma once
// The embedded database: SQLite in WAL mode, fed with translated T-SQL.

#include <memory>
#include <string>

#include "server/db/database.h"

namespace orvane::db::sqlite {

// Opens config.source; a missing file is a connect error unless config.create is set.
std::unique_ptr<Connection> ConnectSqlite(const Config& config);

// Copies a live database to dest_path with the online backup API: one consistent snapshot even
// while other connections write. The copy is written beside dest_path and renamed into place.
void BackupSqlite(const std::string& src_path, const std::string& dest_path);

// Checks backup_path (PRAGMA integrity_check) and copies it over dest_path, which is created
// when missing. Run it while no server uses dest_path.
void RestoreSqlite(const std::string& backup_path, const std::string& dest_path);

}  // namespace orvane::db::sqlite
