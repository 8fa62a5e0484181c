/*
 * Helpers that turn client texts, rule templates and values into SQL and bound parameters, and
 * that check a write against the rules of its definition. For a rule check, ListRuleCodes can
 * collect codes before the write, and EnforceRefusals later merges them with the current ones,
 * renders each rule through RenderSql and throws CommandError on the first refusal. Malformed
 * client values also end in CommandError, whereas WriteNewFile reports failures as
 * std::runtime_error.
 */
#include "server/commands/common.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "protocol/codepage.h"
#include "protocol/dataset.h"

namespace orvane::server {

// O'Brien becomes 'O''Brien'. The bytes are otherwise kept, so the value must already be in the
// database's code page.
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

std::optional<long long> AsInteger(std::string_view text) {
    long long v = 0;
    std::string_view t = text;
    // std::from_chars accepts a minus sign but no plus, so the plus is removed first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number must use up the whole text: "12a", a lone "+", empty text and values beyond long
    // long all give nullopt.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

long long RequireInteger(std::string_view text) {
    const auto v = AsInteger(text);
    if (!v) throw CommandError("参数不合法");
    return *v;
}

// Scans by hand and never converts the numbers, since the caller gets the original text back. Each
// round reads one item and the comma after it; a trailing comma as in "1," fails because the next
// round finds no digit.
std::string RequireIdList(std::string_view text, std::size_t max_items) {
    std::size_t items = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto spaces = [&] {
        while (i < n && text[i] == ' ') ++i;
    };
    for (;;) {
        spaces();
        const bool quoted = i < n && text[i] == '\'';
        if (quoted) ++i;
        if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
        const std::size_t digits = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        // Eighteen digits always fit a 64-bit integer, while nineteen may not. Leading zeros count
        // towards the limit.
        if (i == digits || i - digits > 18) throw CommandError("参数不合法");
        if (quoted) {
            if (i >= n || text[i] != '\'') throw CommandError("参数不合法");
            ++i;
        }
        spaces();
        if (++items > max_items) throw CommandError("参数不合法");
        if (i == n) return std::string(text);
        if (text[i] != ',') throw CommandError("参数不合法");
        ++i;
    }
}

std::string ToDbCodePage(std::string_view utf8, const std::string& db_codepage) {
    if (protocol::IsUtf8CodePage(db_codepage)) return std::string(utf8);
    return protocol::FromUtf8(utf8, db_codepage);
}

// With "ID={id}" and a value of 5 the result is "ID=5". A brace without its partner ends the
// search, and the rest is copied as literal text.
std::string RenderSql(std::string_view tmpl, const std::string& db_codepage,
                      const std::function<std::string(std::string_view)>& value) {
    std::string out;
    std::size_t pos = 0;
    while (pos < tmpl.size()) {
        const std::size_t open = tmpl.find('{', pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = tmpl.find('}', open);
        if (close == std::string_view::npos) break;
        out += ToDbCodePage(tmpl.substr(pos, open - pos), db_codepage);
        // Inserted without conversion or quoting; the callback must return finished SQL in the
        // database's code page.
        out += value(tmpl.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    out += ToDbCodePage(tmpl.substr(pos), db_codepage);
    return out;
}

// The null flag wins over the text. Empty text becomes NULL for numbers, booleans and dates, but
// stays an empty text for the types in the default branch.
db::Param BindAs(db::ColumnType type, const std::string& text, bool is_null) {
    if (is_null) return db::Param::Null();
    switch (type) {
        case db::ColumnType::Integer:
        case db::ColumnType::Bool: {
            if (text.empty()) return db::Param::Null();
            long long v = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            // Stopping short of the end is an error, so "12a" is refused instead of being bound as
            // 12.
            if (ec == std::errc() && p == text.data() + text.size()) return db::Param::Int(v);
            throw CommandError("数值格式错误：" + text);
        }
        case db::ColumnType::Decimal:
            // Money travels as decimal text to the database, never through a binary float.
            if (text.empty()) return db::Param::Null();
            if (protocol::IsDecimalText(text)) return db::Param::Str(text);
            throw CommandError("数值格式错误：" + text);
        case db::ColumnType::Float: {
            if (text.empty()) return db::Param::Null();
            double v = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && p == text.data() + text.size()) return db::Param::Real(v);
            throw CommandError("数值格式错误：" + text);
        }
        case db::ColumnType::DateTime:
            // No date is NULL: a date column holds dates only (PostgreSQL refuses an empty text).
            if (text.empty()) return db::Param::Null();
            return db::Param::Str(text);
        default: return db::Param::Str(text);
    }
}

namespace {

// Returns null when the call has no definition or the action no rules. The pointer leads into the
// definition and is valid only as long as that is.
const std::vector<Refusal>* RulesOf(const Call& call, const std::string& action) {
    if (!call.definition) return nullptr;
    const auto it = call.definition->refuse.find(action);
    return it == call.definition->refuse.end() ? nullptr : &it->second;
}

std::string RenderRule(const Call& call, const std::string& tmpl, std::string_view placeholder, const std::string& value,
                       const std::set<std::string>& codes) {
    return RenderSql(tmpl, call.ctx.settings.CodePage, [&](std::string_view name) {
        if (name == placeholder) return value;
        // A misspelt placeholder stops the write here instead of reaching the database as broken
        // SQL.
        if (name != "codes") throw CommandError("状态规则不合法：" + tmpl);
        // The codes A and B become 'A','B', ready to stand inside in (...).
        std::string list;
        for (const auto& code : codes) list += (list.empty() ? "" : ",") + Quoted(code);
        return list.empty() ? std::string("NULL") : list;  // in (NULL) matches nothing
    });
}

std::set<std::string> ListCodes(const Call& call, db::Connection& c, const Refusal& rule, std::string_view placeholder,
                                const std::string& value) {
    std::set<std::string> codes;
    if (rule.codes.empty()) return codes;
    // The codes query gets an empty set, so a {codes} inside it would render as NULL.
    const std::string sql = RenderRule(call, rule.codes, placeholder, value, {});
    protocol::WriteLog("tempsql:" + sql);
    auto rows = c.Open(sql);
    while (rows->Next())
        if (!rows->IsNull(0)) codes.insert(rows->Text(0));
    return codes;
}

}  // namespace

// A NULL answer lets the write pass, with or without a message.
bool Refuses(const db::Cursor& row, bool has_message) {
    if (row.IsNull(0)) return false;
    if (has_message) return row.Int(0) > 0;
    const std::string text = row.Text(0);
    return !text.empty() && text != "0";
}

RuleCodes ListRuleCodes(const Call& call, db::Connection& c, const std::string& action, std::string_view placeholder,
                        const std::string& value) {
    RuleCodes out;
    const auto* rules = RulesOf(call, action);
    if (!rules) return out;
    // Stored under the rule's index, by which EnforceRefusals looks it up; both calls therefore
    // need the same action.
    for (std::size_t i = 0; i < rules->size(); ++i) out[i] = ListCodes(call, c, (*rules)[i], placeholder, value);
    return out;
}

void EnforceRefusals(const Call& call, db::Connection& c, const std::string& action, std::string_view placeholder,
                     const std::string& value, const RuleCodes& earlier) {
    const auto* rules = RulesOf(call, action);
    if (!rules) return;
    for (std::size_t i = 0; i < rules->size(); ++i) {
        const Refusal& rule = (*rules)[i];
        std::set<std::string> codes = ListCodes(call, c, rule, placeholder, value);
        // If A and B were listed before the write and B and C are listed now, the rule sees A, B
        // and C.
        if (const auto it = earlier.find(i); it != earlier.end()) codes.insert(it->second.begin(), it->second.end());
        const std::string sql = RenderRule(call, rule.sql, placeholder, value, codes);
        protocol::WriteLog("tempsql:" + sql);
        auto row = FirstRow(c, sql);
        // A rule query without any row does not refuse.
        if (!row || !Refuses(*row, !rule.message.empty())) continue;
        // The database's answer is in its own code page and is converted to UTF-8; a declared
        // message is used as it stands.
        throw CommandError(rule.message.empty() ? protocol::ToUtf8(row->Text(0), call.ctx.settings.CodePage)
                                                : rule.message);
    }
}

PooledConnection Borrow(Call& call) { return call.ctx.pool->GetMinConn(); }

void WriteNewFile(const std::string& path, std::string_view data, unsigned mode) {
    // O_EXCL makes an existing path an error, so callers that reuse a name must unlink it first,
    // as the audit trail does with its .tmp files.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    auto fail = [&](int err) { throw std::runtime_error("无法写入 " + path + ": " + std::strerror(err)); };
    if (fd < 0) fail(errno);
    std::size_t done = 0;
    int err = 0;
    while (!err && done < data.size()) {
        // write may take only part of the data, so the loop continues from done; an interrupted
        // call is repeated.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) err = errno;
    }
    // open's mode is reduced by the umask, so fchmod sets the exact one. The sync comes before
    // success is reported, so a caller can then link or rename the file knowing its data is on
    // disk.
    if (!err && (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fdatasync(fd) != 0)) err = errno;
    ::close(fd);
    if (err) fail(err);
}

// The returned cursor already stands on the first row: read it directly, as another Next would
// skip that row.
std::unique_ptr<db::Cursor> FirstRow(db::Connection& c, const std::string& sql, const std::vector<db::Param>& params) {
    auto cursor = c.Open(sql, params);
    if (!cursor->Next()) return nullptr;
    return cursor;
}

int ColumnIndex(const db::Cursor& cursor, std::string_view name) {
    const auto& cols = cursor.Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // The lengths are compared first, as strncasecmp alone would accept a mere prefix. With
        // duplicate names the leftmost column wins.
        if (cols[i].name.size() == name.size() && strncasecmp(cols[i].name.data(), name.data(), name.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace orvane::server
