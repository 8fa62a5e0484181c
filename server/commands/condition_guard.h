#pragma once
// Checks a condition text that the client builds ("Where 姓名 like '%张%' order by 姓名") before a
// site script places it into SQL: it is accepted only as `where <expression> [order by <columns>]`
// (or the empty text) over unqualified column names, literals, comparisons, like, in (literals),
// between, is null, and/or/not, parentheses and an allow-list of scalar functions. No tables,
// joins, sub-selects, set operators, variables, comments or other functions.

#include <string_view>

namespace orvane::server {

bool IsSafeCondition(std::string_view condition);

// Raises "查询条件不合法" when the condition is not one of the above.
void CheckCondition(std::string_view condition);

}  // namespace orvane::server
