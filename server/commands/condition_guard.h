#pragma once
// Checks a condition text that the client builds ("Where 姓名 like '%张%'") before a site
// script inserts it into SQL: it may compare, combine and call functions, never run a statement.

#include <string_view>

namespace orvane::server {

// True when the text has no statement separator, comment, unterminated string or statement
// keyword outside its string literals.
bool IsSafeCondition(std::string_view condition);

// Raises "查询条件不合法" when the condition is not safe.
void CheckCondition(std::string_view condition);

}  // namespace orvane::server
