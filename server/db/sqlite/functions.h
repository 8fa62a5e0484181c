#pragma once
// The T-SQL functions SQLite lacks, registered on every connection, and the date texts they use.

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace orvane::db::sqlite {

// getdate, tsql_text, tsql_datetime, tsql_dateadd, tsql_datediff, tsql_datepart, tsql_add,
// tsql_left, tsql_right, charindex, year, month, day, replicate, space, reverse; then every
// function added below.
void RegisterTsqlFunctions(sqlite3* db);

// Database functions the T-SQL names as dbo.X (FGetNewSN, FGetCode, ...) are supplied in C++ by
// whoever provides the schema; added here, they reach every connection opened afterwards.
using SqliteFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
void RegisterSqliteFunction(std::string name, int nargs, SqliteFunction fn);
// The same for a routine that registers several at once (e.g. the schema's site functions); it
// runs on every connection opened afterwards and throws to refuse the connection.
using SqliteInitializer = void (*)(sqlite3*);
void AddSqliteInitializer(SqliteInitializer init);

// A date and time as the database texts carry it.
struct DateTimeValue {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool has_time = false;  // false for "yyyy-mm-dd"
};

// Reads "yyyy-mm-dd[ hh:mm[:ss[.fff]]]" (also with / or . between date parts, T between date
// and time, "yyyymmdd", or a time alone on 1900-01-01). An empty text is 1900-01-01.
std::optional<DateTimeValue> ParseDateTime(std::string_view text);

// style < 0: "yyyy-mm-dd hh:mm:ss[.fff]" ("yyyy-mm-dd" when the value has no time);
// otherwise the T-SQL CONVERT style (20/120, 21/121, 23, 102, 108, 111, 112, 126).
std::string FormatDateTime(const DateTimeValue& v, int style = -1);

// "yyyy-mm-dd hh:mm:ss" of the local time now.
std::string LocalNowText();

// Text of a REAL the way the database shows numbers: 3 -> "3", 12.5 -> "12.5".
std::string RealText(double v);

}  // namespace orvane::db::sqlite
