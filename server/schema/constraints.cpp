/*
 * Rewrites two kinds of constraint failure and hands back other text as it came. For a unique
 * failure the table and its columns are parsed out of the message, and the site catalog supplies
 * the key's name. A parse or lookup that does not succeed falls back to the original message, so
 * the caller still has an error text to show.
 */
#include "server/schema/constraints.h"

#include "protocol/bytes.h"
#include "server/schema/catalog.h"

#include <string>

namespace orvane::server::schema {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string_view> FindUniqueKey(std::string_view table, std::string_view columns) {
    if (const db::CatalogKey* k = SiteCatalog()->FindUniqueKey(table, columns)) return k->name;
    return std::nullopt;
}

std::string TranslateSqliteError(std::string_view message) {
    constexpr std::string_view kUnique = "UNIQUE constraint failed: ";
    constexpr std::string_view kForeign = "FOREIGN KEY constraint failed";
    // The prefix may stand anywhere in the message; what comes before it is dropped. "UNIQUE
    // constraint failed: T.a, T.b" leaves "T.a, T.b", from which the loop builds table "T" and
    // columns "a,b".
    if (const auto at = message.find(kUnique); at != std::string_view::npos) {
        // "T.a, T.b": every item names the same table.
        std::string_view rest = Trim(message.substr(at + kUnique.size()));
        std::string table;
        std::string columns;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view item = Trim(rest.substr(0, comma));
            // Without a comma this was the last item, and the empty rest ends the loop.
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            const auto dot = item.find('.');
            if (dot == std::string_view::npos) return std::string(message);
            const std::string_view t = item.substr(0, dot);
            if (table.empty())
                table = t;
            else if (!protocol::SameName(table, t))
                return std::string(message);
            // Joined by a bare comma, in the order of the message, as the column list for the
            // lookup.
            if (!columns.empty()) columns += ',';
            columns += item.substr(dot + 1);
        }
        const auto name = FindUniqueKey(table, columns);
        if (!name) return std::string(message);
        return "违反了 UNIQUE KEY 约束“" + std::string(*name) + "”。不能在对象“dbo." + table +
               "”中插入重复键。";
    }
    if (message.find(kForeign) != std::string_view::npos) {
        return "语句与 REFERENCE 约束冲突。(" + std::string(message) + ")";
    }
    return std::string(message);
}

}  // namespace orvane::server::schema
