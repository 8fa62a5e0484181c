-- The function list and the audit trail.

-- The function list: ordered by code, every module (code ending in 0000) comes before its
-- functions. The main window and the rights tree filter it by IsMain, IsHIS, DrugstoreMode
-- and OnlyYb; every user's main window reads it.
RecordSets.AllRights = {
  sql = "select Code,Name,ChineseSimplified,English,IsMain,IsHIS,DrugstoreMode,OnlyYb from BaseFunction",
  order = "Code",
  read = Anyone,
}
-- The audit rows of one day, newest first: for the administrators of users and rights.
RecordSets.HandleLogDay = {
  sql = "select ID,HandleTime as 时间,TableName as 表名,Action as 操作,HandleID as 记录ID," ..
    "Handler as 操作员,HandleSql as 内容 from HandleLog where CONVERT(varchar(10),HandleTime,23)={date}",
  order = "ID desc",
  hiding = 1,
  read = {"280100", "280200"},  -- 用户分组, 用户管理
}
