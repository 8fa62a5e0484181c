-- Named record sets: GetRs(RsName, SearchStr, ParamDate, ParamTop) returns SQL and Hiding
-- (the number of leading columns the client hides).
-- Each definition: sql, order, hiding; sql may use {date} for the quoted ParamDate.
RecordSets = {
}

function GetRs(name, search, date, top)
  local r = Find(RecordSets, name)
  if r == nil then return "ErrSql", 0 end
  local sql = Fill(r.sql, {date = Q(date)})
  return Filtered(sql, search, r.order, top), r.hiding or 0
end
