#pragma once
// What every command handler uses: fixed error texts, quoting, SQL logging, a pooled connection.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "protocol/envelope.h"
#include "protocol/log.h"
#include "server/db/database.h"
#include "server/host/command.h"
#include "server/host/context.h"
#include "server/host/pool.h"

namespace orvane::server {

// A T-SQL text literal: enclosed in single quotes, embedded quotes doubled.
std::string Quoted(std::string_view value);

// Logs label + sql when logging is on.
inline void LogSql(std::string_view label, const std::string& sql) {
    protocol::WriteLog(std::string(label) + sql);
}

// The value of an integer text (optionally signed), or nothing.
std::optional<long long> AsInteger(std::string_view text);
// Raises "参数不合法" unless text is an integer (optionally signed).
long long RequireInteger(std::string_view text);

// Raises "参数不合法" unless text is one integer or a comma list of at most max_items integers,
// each optionally in single quotes ('12','13') and surrounded by spaces. Such text is safe to
// place into a statement unquoted; it is returned unchanged.
std::string RequireIdList(std::string_view text, std::size_t max_items = SIZE_MAX);

// A UTF-8 text of the server's own in the database's code page.
std::string ToDbCodePage(std::string_view utf8, const std::string& db_codepage);

// Builds a statement from a template: literal pieces (UTF-8, converted to the database's code
// page) and {name} placeholders, replaced as they stand by value(name).
std::string RenderSql(std::string_view tmpl, const std::string& db_codepage,
                      const std::function<std::string(std::string_view)>& value);

// A client's text bound as a column of the given type: numbers as numbers, an empty number as
// null; raises "数值格式错误：" for text that is no number.
db::Param BindAs(db::ColumnType type, const std::string& text, bool is_null);

// The values each rule's codes query listed, by the rule's place in its action's list.
using RuleCodes = std::map<std::size_t, std::set<std::string>>;

// Runs the codes queries of the rules of an action for one record: an item set lists them
// before its writes too, so that lines the write deletes still count at the check.
RuleCodes ListRuleCodes(const Call& call, db::Connection& c, const std::string& action, std::string_view placeholder,
                        const std::string& value);

// The site's state rules for this write of the call's definition ("Cor", "Del", "Save",
// "Saved"), each run with its placeholder ("id" or "main") replaced by value (an SQL literal: a
// number, or a quoted text for an item set whose master is named by text) and {codes} by the
// quoted list of what its codes query lists now and listed in earlier: the first that answers
// refuses the write, with its message, or with its answer when it declares none.
void EnforceRefusals(const Call& call, db::Connection& c, const std::string& action, std::string_view placeholder,
                     const std::string& value, const RuleCodes& earlier = {});

// True when a rule's first value refuses: above 0 with a message of its own; otherwise a text
// that is neither empty nor "0" (then the text is the message).
bool Refuses(const db::Cursor& row, bool has_message);

// A connection borrowed from the pool for one command (opens the pool when needed).
PooledConnection Borrow(Call& call);

// Creates path as a new file (never through a link, never over an existing file) holding data
// with exactly this mode, synced to disk; raises std::runtime_error naming the path.
void WriteNewFile(const std::string& path, std::string_view data, unsigned mode);

// The first row of a query, or nothing.
std::unique_ptr<db::Cursor> FirstRow(db::Connection& c, const std::string& sql,
                                     const std::vector<db::Param>& params = {});

// The index of a result column by name (ASCII case ignored); -1 when absent.
int ColumnIndex(const db::Cursor& cursor, std::string_view name);

}  // namespace orvane::server
