-- Cross-tab record sets: GetPivotRs(RsName, SearchStr, ParamSub).
-- Each definition: source (rows to pivot, the client's condition applies to its columns),
-- keys (row columns), pivot (the column whose values become columns), value (summed),
-- columns (the pivot values, or a function of ParamSub), others (optional: the caption of a
-- column for values outside the list). A "合计" column ends every row.
Pivots = {
  -- Outpatient charges per day and charge kind (reversed bills and lines left out).
  ClinicChargeKindSum = {
    source = "select CONVERT(varchar(10),M.ChargeDate,23) as 日期,I.ChargeKind as 类别," ..
      "I.FeeTotal as 金额 from ClinicCharge M inner join ClinicChargeItem I on I.MainID=M.ID" ..
      " where M.IsRed=0 and I.IsRed=0",
    keys = "日期",
    pivot = "类别",
    value = "金额",
    columns = {"诊查费", "检查费", "特殊检查费", "化验费", "放射费", "治疗费", "护理费", "手术费",
               "麻醉费", "材料费", "西药", "中成药", "中草药", "其他费"},
    others = "其他",
  },
}

function GetPivotRs(name, search, sub)
  local p = Find(Pivots, name)
  if p == nil then return "ErrSql" end
  local columns = p.columns
  if type(columns) == "function" then columns = columns(sub) end
  if columns == nil then return "ErrSql" end
  return CrossTab(Filtered(p.source, search), p.keys, p.pivot, p.value, columns, p.others)
end
