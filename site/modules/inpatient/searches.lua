-- The stay look-ups. Each row fills the summary labels of the screen by caption; the screens
-- decide by "在院状态" what may be done with a discharged stay.
local function StaySearch(where, read, top)
  return {
    sql = "select * from " .. Inpatient.Stays .. where,
    match = "住院编号 like {like1} or 姓名 like {like1} or 床位编号 like {like1} or 病案编号 like {like1}",
    order = "在院状态 desc,住院编号 desc",  -- "在院" before "已出院"
    top = top,
    read = read,
  }
end
-- The wards' stays and those discharged in the last month (their lists and bills still print).
Searches.InpatientSN = StaySearch(
  " where 在院状态='在院' or 出院日期>=CONVERT(varchar(10),dateadd(day,-30,GETDATE()),23)", InpatientStay, 100)
-- Every stay (prepayments and the queries over past stays).
Searches.InpatientSNAll = StaySearch("", InpatientStay, 200)
-- The stays the hospital settles itself: not registered with an insurance scheme.
Searches.InpatientSNNotYb = StaySearch(" where IsYb=0", Inpatient.Out, 100)
