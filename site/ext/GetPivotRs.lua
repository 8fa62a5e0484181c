-- Cross-tab record sets: GetPivotRs(RsName, SearchStr, ParamSub).
-- Each definition: source (rows to pivot), keys, pivot (the column whose values become
-- columns), value (summed), columns (the pivot values, or a function of ParamSub).
Pivots = {
}

function GetPivotRs(name, search, sub)
  local p = Find(Pivots, name)
  if p == nil then return "ErrSql" end
  local columns = p.columns
  if type(columns) == "function" then columns = columns(sub) end
  return CrossTab(Filtered(p.source, search), p.keys, p.pivot, p.value, columns)
end
