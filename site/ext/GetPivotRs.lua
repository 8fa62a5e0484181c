-- Cross-tab record sets: GetPivotRs(RsName, SearchStr, ParamSub).
-- Each definition (Pivots, site/modules/*/pivots.lua): source (rows to pivot, the client's
-- condition applies to its columns), keys (row columns, or a function of ParamSub), pivot (the
-- column whose values become columns), value (summed), columns (the pivot values, or a function
-- of ParamSub), others (optional: the caption of a column for values outside the list), cast
-- (optional: the type of the sums, e.g. "decimal(18,2)" for money). A "合计" column ends every row
-- unless total is false.

function GetPivotRs(name, search, sub)
  local p = Find(Pivots, name)
  if p == nil then return "ErrSql" end
  local keys, columns = p.keys, p.columns
  if type(keys) == "function" then keys = keys(sub) end
  if type(columns) == "function" then columns = columns(sub) end
  if keys == nil or columns == nil then return "ErrSql" end
  return CrossTab(Filtered(p.source, search), keys, p.pivot, p.value, columns, p.others, p.cast, p.total)
end
