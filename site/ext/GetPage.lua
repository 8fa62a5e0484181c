-- List pages: GetPage(PageName, SearchStr) returns the page's SQL with the client's condition.
-- Each definition (Pages, site/modules/*/pages.lua): sql = the page's rows (column names as the
-- screen shows them), order = sort, top = row limit (optional).

function GetPage(name, search)
  local p = Find(Pages, name)
  if p == nil then return "ErrSql" end
  return Filtered(p.sql, search, p.order, p.top)
end
