-- Cross-tab record sets: GetPivotRs(RsName, SearchStr, ParamSub).
-- Each definition (Pivots, site/modules/*/pivots.lua): source (rows to pivot, the client's
-- condition applies to its columns), keys (row columns), pivot (the column whose values become
-- columns), value (summed), columns (the pivot values, or a function of ParamSub), others
-- (optional: the caption of a column for values outside the list). A "合计" column ends every row.

function GetPivotRs(name, search, sub)
  local p = Find(Pivots, name)
  if p == nil then return "ErrSql" end
  local columns = p.columns
  if type(columns) == "function" then columns = columns(sub) end
  if columns == nil then return "ErrSql" end
  return CrossTab(Filtered(p.source, search), p.keys, p.pivot, p.value, columns, p.others)
end
