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
