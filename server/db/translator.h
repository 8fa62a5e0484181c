#pragma once
// T-SQL subset -> the SQL of another database. Handlers and site scripts write T-SQL; this turns
// one statement of the subset the system uses into an equivalent statement of a dialect (SQLite,
// PostgreSQL), or refuses it with DbError(Unsupported). One tokenizer, one tree, one cache; the
// dialects differ only where they emit.
//
// String '+': T-SQL concatenates only when both operands are character data and adds otherwise.
// Operands whose type is visible in the text (literals, known functions, casts, arithmetic) decide
// statically: text + text -> "||", a number on either side -> "+". When a column or another
// expression of unknown type is involved, SQLite gets tsql_add(a, b), which applies the same rule
// at run time to the values' storage classes; PostgreSQL keeps "+", which the database's own
// text + text operator (made with the schema) resolves by the operands' declared types.
//
// PostgreSQL folds unquoted names to lower case and the schema is made with unquoted names, so
// names stay unquoted (bracketed ones are quoted in lower case) and the result columns get the
// spelling back from the statement (Translation::names) or the schema (Catalog).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace orvane::db {

class Catalog;

enum class Dialect { Sqlite, Postgres };

struct Translation {
    enum class Kind { Select, Insert, Update, Delete };
    std::string sql;
    Kind kind = Kind::Select;
    // Types the text reveals for the leading result columns of a select (casts, CONVERT,
    // getdate()...): used where the database knows no declared type. Empty entries: no hint.
    std::vector<std::optional<ColumnInfo>> hints;
    // The same statement with each string literal of the T-SQL as a parameter, in order,
    // and those literals' values: statements that differ only in them share one prepared
    // statement. Null when the literals cannot all be lifted out of the translation.
    std::shared_ptr<const std::string> lifted;
    std::vector<std::string> literals;

    // PostgreSQL numbers its parameters ($1, $2, ...); each says what it is bound to: the
    // caller's i-th "?" parameter, the i-th lifted literal, or the connection's last identity
    // (@@IDENTITY).
    struct Slot {
        enum class From { Param, Literal, Identity } from = From::Param;
        int index = 0;
    };
    std::vector<Slot> slots;         // of sql
    std::vector<Slot> lifted_slots;  // of *lifted
    // PostgreSQL: the result names the statement's select lists spell (lower case, as written).
    std::vector<std::pair<std::string, std::string>> names;
    // PostgreSQL INSERT into a table with an identity column: that column is returned (its last
    // value is @@IDENTITY), and when the statement names it, the table whose identity sequence
    // must be moved past the value given.
    bool returns_identity = false;
    std::string identity_given;
    // PostgreSQL: the literals stay in the text, since the statement groups by an expression
    // holding one, which the select list repeats and parameters would make different.
    bool keeps_literals = false;
};

// Cached by dialect and statement text, and by its shape (the text without the contents of its
// string literals); thread-safe; the caches are bounded in entries, and statements longer than
// kCacheableBytes are translated each time instead of kept.
std::shared_ptr<const Translation> Translate(std::string_view tsql, Dialect dialect = Dialect::Sqlite);
// The same without the cache (benchmarks, tests).
Translation TranslateUncached(std::string_view tsql, Dialect dialect = Dialect::Sqlite);

// A statement of the site schema's own (a view, an upgrade step): the schema's column types
// decide what "+" and casts of its columns mean. Nothing is cached; no parameters.
std::string TranslateSchemaStatement(std::string_view tsql, Dialect dialect, const Catalog& catalog);

// The names a select gives its result columns, as written: the alias, or the column an item
// names; "" for an unnamed expression.
std::vector<std::string> ResultNames(std::string_view select);

void ClearTranslationCache();
std::size_t TranslationCacheSize();
inline constexpr std::size_t kTranslationCacheLimit = 4096;
inline constexpr std::size_t kCacheableBytes = 8192;

}  // namespace orvane::db
