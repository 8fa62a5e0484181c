-- Detail rows of a master record: GetSublist(SublistName, MainID, Param1, Param2) returns SQL
-- and Hiding. MainID must be an integer; {main}, {p1}, {p2} are filled in (p1/p2 quoted).
Sublists = {
}

function GetSublist(name, main, p1, p2)
  local s = Find(Sublists, name)
  if s == nil then return "ErrSql", 0 end
  local id = Int(main)
  if id == nil then return "ErrSql", 0 end
  return Fill(s.sql, {main = tostring(id), p1 = Q(p1), p2 = Q(p2)}), s.hiding or 0
end
