#include "server/commands/common.h"

#include <strings.h>

#include <charconv>

namespace orvane::server {

std::string Quoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

long long RequireInteger(std::string_view text) {
    long long v = 0;
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) throw CommandError("参数不合法");
    return v;
}

void RequireRight(const Call& call, const std::string& code) {
    if (!call.session || !HasRight(call.session->rights, code)) throw CommandError("权限不足");
}

PooledConnection Borrow(Call& call) { return call.ctx.pool->GetMinConn(); }

std::unique_ptr<db::Cursor> FirstRow(db::Connection& c, const std::string& sql, const std::vector<db::Param>& params) {
    auto cursor = c.Open(sql, params);
    if (!cursor->Next()) return nullptr;
    return cursor;
}

int ColumnIndex(const db::Cursor& cursor, std::string_view name) {
    const auto& cols = cursor.Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].name.size() == name.size() && strncasecmp(cols[i].name.data(), name.data(), name.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace orvane::server
