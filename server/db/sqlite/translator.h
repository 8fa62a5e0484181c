#pragma once
// T-SQL subset -> SQLite SQL. Handlers write T-SQL; this turns one statement of the subset the
// system uses into an equivalent SQLite statement, or refuses it with DbError(Unsupported).
//
// String '+': T-SQL concatenates only when both operands are character data and adds otherwise.
// Operands whose type is visible in the text (literals, known functions, casts, arithmetic) decide
// statically: text + text -> "||", a number on either side -> "+". When a column or another
// expression of unknown type is involved, the pair becomes tsql_add(a, b), which applies the same
// rule at run time to the values' storage classes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace orvane::db::sqlite {

struct Translation {
    enum class Kind { Select, Insert, Update, Delete };
    std::string sql;
    Kind kind = Kind::Select;
    // Types the text reveals for the leading result columns of a select (casts, CONVERT,
    // getdate()...): used where SQLite knows no declared type. Empty entries: no hint.
    std::vector<std::optional<ColumnInfo>> hints;
    // The same statement with each string literal of the T-SQL as a "?" parameter, in order,
    // and those literals' values: statements that differ only in them share one prepared
    // statement. Null when the literals cannot all be lifted out of the translation.
    std::shared_ptr<const std::string> lifted;
    std::vector<std::string> literals;
};

// Cached by statement text, and by its shape (the text without the contents of its string
// literals); thread-safe; the caches are bounded in entries, and statements longer than
// kCacheableBytes are translated each time instead of kept.
std::shared_ptr<const Translation> Translate(std::string_view tsql);
// The same without the cache (benchmarks, tests).
Translation TranslateUncached(std::string_view tsql);

void ClearTranslationCache();
std::size_t TranslationCacheSize();
inline constexpr std::size_t kTranslationCacheLimit = 4096;
inline constexpr std::size_t kCacheableBytes = 8192;

}  // namespace orvane::db::sqlite
