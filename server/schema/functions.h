#pragma once
// Site database functions that SQLite lacks: FGetCode and FGetNewSN (the SQL Server database
// has them as dbo.FGetCode / dbo.FGetNewSN in mssql.sql, with the same results).

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace orvane::server::schema {

// Input code of a text: kind "Py" gives the pinyin initial of every Chinese character, "Wb86" the
// first key of its Wubi-86 code, both upper case (kind matched ignoring ASCII case). ASCII letters
// (upper-cased) and digits are kept, full-width ones as their ASCII forms; everything else
// (spaces, punctuation, characters without a code) is left out. Throws std::invalid_argument for
// another kind or text that is not UTF-8.
std::string GetCode(std::string_view utf8, std::string_view kind);

// Registers FGetCode(text, kind) and FGetNewSN(step, table, mask) on the connection.
// FGetNewSN issues the serials of BookInpatient: today's date as yyyymmdd, the table's
// ControlSn.SnPre (when it has a row), then (highest sequence issued today + 1 + step) padded on
// the left with the mask's characters to the mask's length. Other tables fail.
void RegisterSiteFunctions(sqlite3* db);

}  // namespace orvane::server::schema
