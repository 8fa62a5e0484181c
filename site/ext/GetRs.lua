-- Named record sets: GetRs(RsName, SearchStr, ParamDate, ParamTop) returns SQL and Hiding
-- (the number of leading columns the client hides).
-- Each definition (RecordSets, site/modules/*/recordsets.lua): sql, order, hiding; sql may use
-- {date} for ParamDate (quoted; an empty ParamDate is the server's today as yyyy-mm-dd).
-- This script also carries the rights of the server's own definitions (site/modules/*/server.lua).

function GetRs(name, search, date, top)
  local r = Find(RecordSets, name)
  if r == nil then return "ErrSql", 0 end
  local day = Q(date)
  if date == nil or date == "" then day = "CONVERT(varchar(10),GETDATE(),23)" end
  local sql = Fill(r.sql, {date = day})
  return Filtered(sql, search, r.order, top), r.hiding or 0
end
