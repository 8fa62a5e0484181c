-- Keyed look-ups: GetSearch(SearchName, Range, ActMode, Condition1, Condition2, KeyValue).
-- Each definition is a function of the quoted values returning the SQL.
Searches = {
}

function GetSearch(name, range, mode, cond1, cond2, key)
  local s = Find(Searches, name)
  if s == nil then return "ErrSql" end
  return s({range = Q(range), mode = Q(mode), cond1 = Q(cond1), cond2 = Q(cond2), key = Q(key),
            rawkey = key, rawmode = mode})
end
