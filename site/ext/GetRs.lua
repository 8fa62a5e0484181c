-- Named record sets: GetRs(RsName, SearchStr, ParamDate, ParamTop) returns SQL and Hiding
-- (the number of leading columns the client hides).
-- Each definition: sql, order, hiding; sql may use {date} for ParamDate (quoted; an empty
-- ParamDate is the server's today as yyyy-mm-dd).
RecordSets = {
  -- The function list: ordered by code, every module (code ending in 0000) comes before its
  -- functions. The main window and the rights tree filter it by IsMain, IsHIS, DrugstoreMode
  -- and OnlyYb.
  AllRights = {
    sql = "select Code,Name,ChineseSimplified,English,IsMain,IsHIS,DrugstoreMode,OnlyYb from BaseFunction",
    order = "Code",
  },
  -- The audit rows of one day, newest first.
  HandleLogDay = {
    sql = "select ID,HandleTime as 时间,TableName as 表名,Action as 操作,HandleID as 记录ID," ..
      "Handler as 操作员,HandleSql as 内容 from HandleLog where CONVERT(varchar(10),HandleTime,23)={date}",
    order = "ID desc",
    hiding = 1,
  },
}

function GetRs(name, search, date, top)
  local r = Find(RecordSets, name)
  if r == nil then return "ErrSql", 0 end
  local day = Q(date)
  if date == nil or date == "" then day = "CONVERT(varchar(10),GETDATE(),23)" end
  local sql = Fill(r.sql, {date = day})
  return Filtered(sql, search, r.order, top), r.hiding or 0
end
