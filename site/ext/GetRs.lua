-- Named record sets: GetRs(RsName, SearchStr, ParamDate, ParamTop) returns SQL and Hiding
-- (the number of leading columns the client hides).
-- Each definition (RecordSets, site/modules/*/recordsets.lua): sql, order, hiding; sql may use
-- {date} for ParamDate (quoted; an empty ParamDate is the server's today as yyyy-mm-dd).
-- A summary names source (the rows, which the client's condition filters), keys (the columns
-- it groups by) and sums (the select list of the totals) instead of sql. A summary with
-- rank = {column, by, within} numbers its rows 1, 2, ... in the order by (within each value of
-- the within column when given) in a first column; with ParamTop it keeps the first rows of
-- its order (a ranking is ordered by its rank).
-- A definition with range = column takes the condition's "<column> between 'a' and 'b'" as
-- {begin} and {end} of its sql instead of filtering rows by it: figures over a period need the
-- movements before it too. Without the piece the range is open at both ends.
-- A definition with takes = {column, ...} takes each "<column>='value'" of the condition as
-- {<column>} of its sql: rows that belong to no such value (a tree's headings) stay in. Without
-- the piece the value is the empty text.
-- This script also carries the rights of the server's own definitions (site/modules/*/server.lua).

local function TakeRange(column, search)
  local pattern = column .. "%s+between%s+'([^']*)'%s+and%s+'([^']*)'"
  local first, last = string.match(search or "", pattern)
  if first == nil then return "'1900-01-01'", "'9999-12-31'", search end
  return Q(first), Q(last), (string.gsub(search, pattern, "1=1", 1))
end

local function TakeValue(column, search)
  local pattern = column .. "%s*=%s*'([^']*)'"
  local value = string.match(search or "", pattern)
  if value == nil then return Q(""), search end
  return Q(value), (string.gsub(search, pattern, "1=1", 1))
end

function GetRs(name, search, date, top)
  local r = Find(RecordSets, name)
  if r == nil then return "ErrSql", 0 end
  local day = Q(date)
  if date == nil or date == "" then day = "CONVERT(varchar(10),GETDATE(),23)" end
  if r.source then
    local rows = Filtered(Fill(r.source, {date = day}), search)
    local sql = "select " .. r.keys .. "," .. r.sums .. " from (" .. rows .. ") S group by " .. r.keys
    if r.rank then
      local within = r.rank.within and ("partition by " .. r.rank.within .. " ") or ""
      sql = "select row_number() over (" .. within .. "order by " .. r.rank.by .. ") as " .. r.rank.column ..
        ",G.* from (" .. sql .. ") G"
    end
    return Filtered(sql, "", r.order, top), r.hiding or 0
  end
  local values = {date = day}
  if r.range then values.begin, values["end"], search = TakeRange(r.range, search) end
  for _, column in ipairs(r.takes or {}) do values[column], search = TakeValue(column, search) end
  return Filtered(Fill(r.sql, values), search, r.order, top), r.hiding or 0
end
