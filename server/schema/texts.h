#pragma once
// The schema's SQL, built into the programs: a site is made and upgraded without the source tree.

#include <span>
#include <string_view>

namespace orvane::server::schema {

// The statements that bring a database of version - 1 to this version, in each dialect.
// SQL Server batches are separated by lines holding only "GO".
struct SchemaUpgrade {
    int version;
    std::string_view sqlite;
    std::string_view mssql;
    std::string_view postgresql;  // empty for the steps of releases before PostgreSQL sites
};

// A new site at the current version, made from mssql.sql.
std::string_view SqliteSchemaSql();
std::string_view PostgresSchemaSql();     // the T-SQL built-ins, tables, views, site functions
std::string_view PostgresCharCodesSql();  // the character codes behind FGetCode
std::string_view FunctionListSql();  // functions.sql: the function list, both dialects
// Ascending versions from 2; a database without versions recorded is version 1.
std::span<const SchemaUpgrade> SchemaUpgrades();

inline int CurrentSchemaVersion() {
    const auto all = SchemaUpgrades();
    return all.empty() ? 1 : all.back().version;
}

}  // namespace orvane::server::schema
