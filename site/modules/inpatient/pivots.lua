-- Cross tabs of the inpatient reports: fees by kind (of a stay, of every stay over days, of the
-- stays in the wards, of the day's discharges), the discharges' amounts and the night duties.

-- The fee kinds in column order; any other kind is summed under "其他费".
local FeeKinds = {"西药", "中成药", "中草药", "床位费", "护理费", "诊查费", "检查费", "特殊检查费", "化验费",
                  "放射费", "治疗费", "手术费", "麻醉费", "材料费"}

-- Bed days are charged under the bed's kind ("普通床位", "婴儿床位"); the reports count them as 床位费.
local BedsAsBedFee = "(case when 费用类别 in ('普通床位','婴儿床位') then '床位费' else 费用类别 end)"

local function Report(name, def) AddReport(Pivots, name, def) end

-- Fees by kind: the source's 费用类别 as columns summing 金额 (the orders' reports use it too).
function Inpatient.FeesByKind(t)
  return {source = t.source, keys = t.keys, pivot = BedsAsBedFee, value = "金额", columns = FeeKinds,
          others = "其他费", cast = "decimal(18,2)", read = t.read}
end

-- ---- 住院号费用统计: one stay's fees (condition on 住院编号) per day and kind.
Report("InpatientFeeSum", Inpatient.FeesByKind({
  source = "select F.InpatientSN as 住院编号,CONVERT(varchar(10),F.FeeDate,23) as 日期,F.ChargeKind as 费用类别," ..
    "F.Amount as 金额 from ViewInpatientFee F",
  keys = "日期",
  read = {"101300", "160300", "170200"},  -- 费用统计 (报表统计, 住院管理, 住院收费)
}))

-- ---- 住院费用统计: every stay's fees charged over the days (condition on 记账日期) by kind.
Report("InAllFeeSum", Inpatient.FeesByKind({
  source = "select F.InpatientSN as 住院编号,V.Name as 姓名,O.Name as 科室,CONVERT(varchar(10),F.FeeDate,23) as 记账日期," ..
    "F.ChargeKind as 费用类别,F.Amount as 金额 from ViewInpatientFee F" ..
    " inner join ViewInpatient V on V.HandleSN=F.InpatientSN left join BaseOffice O on O.ID=V.OfficeID",
  keys = "科室,住院编号,姓名",
  read = {"201100"},  -- 住院费用统计 (院长查询)
}))

-- ---- 在院查询: the stays in the wards (condition on 科室, the department they are in now), each
-- with its fees so far by kind; a stay not yet charged shows noughts.
Report("InpatientSum", Inpatient.FeesByKind({
  source = "select O.Name as 科室,W.Name as 住院病区,B.Code as 床位编号,V.HandleSN as 住院编号,V.Name as 姓名," ..
    "CONVERT(varchar(10),V.BookDate,23) as 入院日期,F.ChargeKind as 费用类别,isnull(F.Amount,0) as 金额" ..
    " from ViewInpatient V left join ViewInpatientFee F on F.InpatientSN=V.HandleSN" ..
    " left join BaseOffice O on O.ID=V.OfficeID left join BaseOffice W on W.ID=V.WardOfficeID" ..
    " left join BaseBedCode B on B.ID=V.BedID where V.IsOut=0",
  keys = "科室,住院病区,床位编号,住院编号,姓名,入院日期",
  read = {"201300"},  -- 在院查询 (院长查询)
}))

-- ---- 出院费用统计: the fees by kind of the stays settled on a day (condition on 日期); a
-- cancelled settlement is none.
Report("OutFeeSum", Inpatient.FeesByKind({
  source = "select CONVERT(varchar(10),O.OutDate,23) as 日期,O.HandleSN as 出院单号,O.InpatientSN as 住院编号," ..
    "B.Name as 姓名,P.Name as 结算员,F.ChargeKind as 费用类别,F.Amount as 金额" ..
    " from InpatientOut O inner join BookInpatient B on B.HandleSN=O.InpatientSN" ..
    " inner join ViewInpatientFee F on F.InpatientSN=O.InpatientSN" ..
    " left join BasePersonnel P on P.ID=O.PersonnelID where O.IsRed=0",
  keys = "出院单号,住院编号,姓名,结算员",
  read = {"101500", "170100"},  -- 出院费用统计 (报表统计, 住院收费)
}))

-- ---- 出院汇总: the settled discharges of the days (condition on 日期) per department: how many,
-- what they were charged, reduced, prepaid, paid and refunded. Unlike measures: no row total.
local OutMeasures = {
  {"人数", "1"},
  {"记账总计", "O.AmountChargeUp"},
  {"减免金额", "O.AmountDerate"},
  {"费用合计", "O.Cash"},
  {"住院预交", "O.AmountPrepay"},
  {"出院补交", "O.AmountAdd"},
  {"出院退回", "case when O.AmountPrepay>O.Cash then O.AmountPrepay-O.Cash else 0 end"},
}
local function OutMeasureRows()
  local parts, names = {}, {}
  for _, m in ipairs(OutMeasures) do
    table.insert(parts, "select CONVERT(varchar(10),O.OutDate,23) as 日期,F.Name as 科室," .. Q(m[1]) ..
      " as 项目," .. m[2] .. " as 金额 from InpatientOut O inner join ViewInpatient V on V.HandleSN=O.InpatientSN" ..
      " left join BaseOffice F on F.ID=V.OfficeID where O.IsRed=0")
    table.insert(names, m[1])
  end
  return table.concat(parts, " union all "), names
end
local out_rows, out_names = OutMeasureRows()
Report("InpatientOutSum", {
  source = out_rows,
  keys = "科室",
  pivot = "项目",
  value = "金额",
  columns = out_names,
  cast = "decimal(18,2)",
  total = false,
  read = {"201400"},  -- 出院汇总 (院长查询)
})

-- ---- 夜班统计: how many night duties each person took over the days (condition on 日期) by kind.
Report("NightSum", {
  source = "select CONVERT(varchar(10),N.BookDate,23) as 日期,O.Name as 住院病区,P.Name as 夜班人员," ..
    "K.Name as 夜班类别,1 as 次数 from BookNight N inner join BasePersonnel P on P.ID=N.PersonnelID" ..
    " inner join DictNightKind K on K.ID=N.KindID left join BaseOffice O on O.ID=N.OfficeID",
  keys = "住院病区,夜班人员",
  pivot = "夜班类别",
  value = "次数",
  columns = {"医生夜班", "护士夜班", "药房夜班"},
  others = "其他夜班",
  read = {"101000", "160400"},  -- 夜班统计 (报表统计, 住院管理)
})
