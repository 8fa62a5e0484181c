-- List pages: GetPage(PageName, SearchStr) returns the page's SQL with the client's condition.
-- Each definition: sql = the page's rows (column names as the screen shows them), order = sort.
Pages = {
  DictDepartment = {
    sql = "select ID,HandleSN,Name as 部门名称,Memo as 备注 from DictDepartment",
    order = "ID",
  },
}

function GetPage(name, search)
  local p = Find(Pages, name)
  if p == nil then return "ErrSql" end
  return Filtered(p.sql, search, p.order, p.top)
end
