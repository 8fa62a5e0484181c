#pragma once
// Names of the unique keys of the site database and the translation of SQLite constraint
// messages into the wording of SQL Server.
//
// The client recognises duplicate entries by the unique key's name in the error text (for
// example "xak2DictDepartment"). SQL Server names the key in its message; SQLite only names the
// columns ("UNIQUE constraint failed: DictDepartment.Name"), and the PostgreSQL backend words
// its refusals the same way. TranslateSqliteError turns such a message into SQL Server's text,
// looking the key up by table and column list among the CONSTRAINT ... UNIQUE clauses of the
// schema (the catalog made from mssql.sql).
// A failed foreign key becomes SQL Server's REFERENCE wording, which contains "约束", the word
// the sheet commands look for when a referenced record cannot be deleted.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::server::schema {

// Key name for a table and its column list (names compared ignoring ASCII case).
std::optional<std::string_view> FindUniqueKey(std::string_view table, std::string_view columns);

// "UNIQUE constraint failed: T.a, T.b" -> "违反了 UNIQUE KEY
// 约束“<name>”。不能在对象“dbo.T”中插入重复键。" "FOREIGN KEY constraint failed"      -> "语句与
// REFERENCE 约束冲突。(FOREIGN KEY constraint failed)" Any other message (or a unique key not in
// the list) is returned unchanged.
std::string TranslateSqliteError(std::string_view message);

}  // namespace orvane::server::schema
