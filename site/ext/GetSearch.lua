-- Keyed look-ups: GetSearch(SearchName, Range, ActMode, Condition1, Condition2, KeyValue).
-- A look-up field searches with the typed text (Condition1) and, when a stored record is
-- shown, by its key (KeyValue). Each definition (Searches, site/modules/*/searches.lua):
--   sql    the rows offered (column names as the drop-down list shows them);
--   match  condition on those columns for typed text; {like1}/{like2} are Condition1/2 as
--          quoted '%text%', {prefix1}/{prefix2} as quoted 'text%' (a prefix an index can
--          serve), {cond1}, {cond2}, {range}, {mode} the quoted values;
--   bykey  condition for a KeyValue; {id} is the key as an integer (others refuse);
--   order, top  sort and row limit of the list; no look-up offers more than SearchRows rows.

-- A drop-down list is read, not scrolled through: more rows only cost the database and the wire.
SearchRows = 200

function GetSearch(name, range, mode, cond1, cond2, key)
  local s = Find(Searches, name)
  if s == nil then return "ErrSql" end
  local values = {range = Q(range), mode = Q(mode), cond1 = Q(cond1), cond2 = Q(cond2),
                  like1 = Q("%" .. (cond1 or "") .. "%"), like2 = Q("%" .. (cond2 or "") .. "%"),
                  prefix1 = Q((cond1 or "") .. "%"), prefix2 = Q((cond2 or "") .. "%")}
  local where = s.match
  if key ~= nil and key ~= "" and s.bykey then
    values.id = Int(key)
    if values.id == nil then return "ErrSql" end
    values.id = tostring(values.id)
    where = s.bykey
  end
  local condition = ""
  if where ~= nil then condition = "where " .. Fill(where, values) end
  local top = Int(s.top)
  if top == nil or top < 0 or top > SearchRows then top = SearchRows end
  return Filtered(s.sql, condition, s.order, top)
end
