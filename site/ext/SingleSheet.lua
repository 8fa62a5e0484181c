-- Single records: SingleSheet(TableName, ID) returns the statement of one row of a table.
-- The server edits, appends and deletes rows through it, so it selects from one table only.
-- Each definition (Sheets, site/modules/*/sheets.lua): table, columns (ID, HandleSN and exactly
-- the fields the detail form binds).

function SingleSheet(name, id)
  local s = Find(Sheets, name)
  local n = Int(id)
  if s == nil or n == nil then return "ErrSql" end
  return "select " .. (s.columns or "*") .. " from " .. s.table .. " where ID=" .. n
end
