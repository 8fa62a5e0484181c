-- Outpatient charges per day and charge kind (reversed bills and lines left out).
Pivots.ClinicChargeKindSum = {
  source = "select CONVERT(varchar(10),M.ChargeDate,23) as 日期,I.ChargeKind as 类别," ..
    "I.FeeTotal as 金额 from ClinicCharge M inner join ClinicChargeItem I on I.MainID=M.ID" ..
    " where M.IsRed=0 and I.IsRed=0",
  keys = "日期",
  pivot = "类别",
  value = "金额",
  columns = {"诊查费", "检查费", "特殊检查费", "化验费", "放射费", "治疗费", "护理费", "手术费",
             "麻醉费", "材料费", "西药", "中成药", "中草药", "其他费"},
  others = "其他",
  read = {"100200", "110300", "200200"},  -- 门诊收费统计 (报表统计, 门诊收费, 院长查询)
}
-- 门诊收费统计: "收入合计" (ParamSub "ChargeTotal") sums the charged income of each day by kind,
-- "收费统计" ("ChargeSum") that of each cashier; "退费统计" (ClinicRedSum) the cancelled and
-- refunded lines by the day they were reversed. The condition is on 日期.
Pivots.ClinicChargeSum = {
  source = ChargeIncomeSource("M.ChargeDate", "0"),
  keys = function(sub)
    if sub == "ChargeTotal" then return "日期" end
    if sub == "ChargeSum" then return "收费员" end
    return nil
  end,
  pivot = "类别",
  value = "金额",
  columns = ChargeIncomeKinds,
  others = "其他",
  cast = "decimal(18,2)",
  read = Outpatient.ChargeReport,
}
Pivots.ClinicRedSum = {
  source = ChargeIncomeSource("I.RedDate", "1,2"),
  keys = "日期,状态",
  pivot = "类别",
  value = "金额",
  columns = ChargeIncomeKinds,
  others = "其他",
  cast = "decimal(18,2)",
  read = Outpatient.ChargeReport,
}
