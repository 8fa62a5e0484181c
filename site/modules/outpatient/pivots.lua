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

-- ---- 门诊处方统计: what each doctor prescribed (finished, not refunded) by drug kind.
Pivots.ClinicRecipeSum = {
  source = "select CONVERT(varchar(10),M.RecipeDate,23) as 日期,O.Name as 科室,D.Name as 医生,K.Name as 类别," ..
    "I.Price*I.Quantity*I.Pairs as 金额 from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID" ..
    " inner join BaseDrugCode C on C.Code=I.Code inner join DictDrugKind K on K.ID=C.KindID" ..
    " left join BaseOffice O on O.ID=M.OfficeID left join BasePersonnel D on D.ID=M.DoctorID" ..
    " where M.IsFinish=1 and M.IsRed=0",
  keys = "科室,医生",
  pivot = "类别",
  value = "金额",
  columns = {"西药", "中成药", "中草药"},
  read = Outpatient.RecipeSum,
}

-- ---- 门诊医生工作量统计: each doctor's takings by kind: registration fees, the drugs of paid
-- prescriptions, and the other charged items (prescription lines of a bill are counted once,
-- through their prescription). Reversed registrations, bills and lines are left out.
Pivots.ClinicDoctorSum = {
  source = "select CONVERT(varchar(10),R.RegisterDate,23) as 日期,O.Name as 科室,D.Name as 医生," ..
    "'挂号费' as 类别,R.AmountShould as 金额 from ClinicRegister R left join BaseOffice O on O.ID=R.OfficeID" ..
    " left join BasePersonnel D on D.ID=R.DoctorID where R.IsRed=0" ..
    " union all select CONVERT(varchar(10),M.RecipeDate,23),O.Name,D.Name,K.Name,I.Price*I.Quantity*I.Pairs" ..
    " from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID" ..
    " inner join BaseDrugCode C on C.Code=I.Code inner join DictDrugKind K on K.ID=C.KindID" ..
    " left join BaseOffice O on O.ID=M.OfficeID left join BasePersonnel D on D.ID=M.DoctorID" ..
    " where M.IsCharge=1 and M.IsRed=0" ..
    " union all select CONVERT(varchar(10),M.ChargeDate,23),O.Name,D.Name,I.ChargeKind,I.FeeTotal" ..
    " from ClinicCharge M inner join ClinicChargeItem I on I.MainID=M.ID" ..
    " left join BaseOffice O on O.ID=M.OfficeID left join BasePersonnel D on D.ID=M.DoctorID" ..
    " where M.IsRed=0 and I.IsRed=0 and isnull(I.BillSN,'')=''",
  keys = "科室,医生",
  pivot = "类别",
  value = "金额",
  columns = {"挂号费", "诊查费", "检查费", "特殊检查费", "化验费", "放射费", "治疗费", "护理费", "材料费",
             "西药", "中成药", "中草药"},
  others = "其他",
  read = Outpatient.DoctorSum,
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
