-- Detail rows of a master record: GetSublist(SublistName, MainID, Param1, Param2) returns SQL
-- and Hiding. MainID must be an integer; {main}, {p1}, {p2} are filled in (p1/p2 quoted).
-- Definitions (Sublists, site/modules/*/sublists.lua): sql, hiding, and for the forms whose
-- search bar filters the items, condition = true: Param1 is then the client's condition on the
-- definition's columns (the server checks it like every condition), with order as the sort.

function GetSublist(name, main, p1, p2)
  local s = Find(Sublists, name)
  if s == nil then return "ErrSql", 0 end
  local id = Int(main)
  if id == nil then return "ErrSql", 0 end
  local sql = Fill(s.sql, {main = tostring(id), p1 = Q(p1), p2 = Q(p2)})
  if s.condition then sql = Filtered(sql, p1, s.order) end
  return sql, s.hiding or 0
end
