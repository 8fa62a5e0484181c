-- ---- 处方查询: the lines of one prescription with its header, by kind.
local function RecipeDetail(kind)
  return {
    sql = "select M.HandleSN as 处方编号,M.ClinicSN as 门诊编号,CONVERT(varchar(10),M.RecipeDate,23) as 处方日期," ..
      "R.Name as 姓名,S.ListValue as 性别,R.Age as 年龄,O.Name as 科室,D.Name as 医生,M.Diagnosis as 临床诊断," ..
      RecipeState.Charge .. " as 收费状态," .. RecipeState.Send .. " as 发药状态,I.Code as 编码," ..
      "C.Name as 名称,C.Specification as 规格,C.SellUnit as 单位,I.Price as 价格,I.Quantity as 数量," ..
      "I.Pairs as 副数,round(I.Price*I.Quantity*I.Pairs,4) as 金额,I.Usage as 用法,I.Dosage as 用量" ..
      " from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID" ..
      " left join BaseDrugCode C on C.Code=I.Code left join ClinicRegister R on R.HandleSN=M.ClinicSN" ..
      " left join BaseOffice O on O.ID=M.OfficeID left join BasePersonnel D on D.ID=M.DoctorID" ..
      ListJoin("S", "Sex", "R.SexID") .. " where M.RecipeKind=" .. Q(kind),
    order = "处方编号,编码",
    read = Outpatient.RecipeQuery,
  }
end
RecordSets.ClinicRecipeDetail = RecipeDetail("西成药处方")
RecordSets.ClinicHerbRecipeDetail = RecipeDetail("中草药处方")

-- ---- 门诊药品结算: the drugs of the paid prescriptions (what left the pharmacy's stock),
-- summed per drug over the chosen kind, days and office.
RecordSets.ClinicDrugSum = {
  source = "select K.Name as 类别,CONVERT(varchar(10),M.RecipeDate,23) as 日期,O.Name as 科室," ..
    "I.Code as 编码,C.Name as 名称,C.Specification as 规格,C.SellUnit as 单位,I.Price*I.Quantity*I.Pairs as 金额," ..
    "I.Quantity*I.Pairs as 数量 from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID" ..
    " inner join BaseDrugCode C on C.Code=I.Code inner join DictDrugKind K on K.ID=C.KindID" ..
    " left join BaseOffice O on O.ID=M.OfficeID where M.IsCharge=1 and M.IsRed=0",
  keys = "类别,编码,名称,规格,单位",
  sums = "sum(数量) as 数量,round(sum(金额),4) as 金额",
  order = "类别,编码",
  read = Outpatient.DrugSum,
}

-- 门诊收费 and the order entry: the items of a combination (condition on 组合项目编码), each with its charge kind
-- (materials as "材料费") and current price, in the order they were set up.
RecordSets.ComboCharge = {
  sql = "select B.ComboCode as 组合项目编码,I.ID as 项目序号,case when C.ID is null then '材料费' else K.Name end" ..
    " as 类别,I.Code as 编码,isnull(C.Name,S.Name) as 名称,isnull(C.Specification,S.Specification)" ..
    " as 规格型号,isnull(C.SellUnit,S.SellUnit) as 单位,isnull(PC.SellPrice,PS.SellPrice) as 价格," ..
    "I.Quantity as 数量 from BaseComboChargeItem I inner join BaseComboCharge B on B.ID=I.MainID" ..
    " left join BaseChargeCode C on C.Code=I.Code left join DictChargeKind K on K.ID=C.KindID" ..
    " left join ViewCurPriceCharge PC on PC.ChargeID=C.ID left join BaseStuffCode S on S.Code=I.Code" ..
    " left join ViewCurPriceStuff PS on PS.StuffID=S.ID",
  order = "项目序号",
  read = Outpatient.Codes(Outpatient.Charge, Orders.Book, Records.Surgery),
}
-- 门诊收费: the invoice of a bill (condition on MainID): its lines still charged.
RecordSets.ClinicInvoiceItem = {
  sql = "select I.ID,I.MainID,M.HandleSN as 收费单号,R.Name as 姓名,I.ChargeKind as 类别," ..
    ChargeLineTexts .. ",I.Price as 单价,I.Quantity as 数量,I.FeeTotal as 金额" ..
    " from ClinicChargeItem I inner join ClinicCharge M on M.ID=I.MainID" ..
    " left join ClinicRegister R on R.HandleSN=M.ClinicSN" .. ChargeLineJoins .. " where I.IsRed=0",
  order = "ID",
  hiding = 2,
  read = Outpatient.Charge,
}
-- 收费查询: every charge line of a visit (condition on 门诊编号), with its state.
RecordSets.ClinicChargeDetail = {
  sql = "select M.ClinicSN as 门诊编号,M.HandleSN as 收费单号,CONVERT(varchar(10),M.ChargeDate,23) as 日期," ..
    "R.Name as 姓名,I.ChargeKind as 收费类别,I.Code as 编码," .. ChargeLineTexts .. ",I.Price as 价格," ..
    "I.Quantity as 数量,I.FeeTotal as 总额," .. ChargeState("I.IsRed") .. " as 状态," ..
    "CONVERT(varchar(10),I.RedDate,23) as 退费日期,I.RedCause as 退费原因,P.Name as 收费员" ..
    " from ClinicChargeItem I inner join ClinicCharge M on M.ID=I.MainID" ..
    " left join ClinicRegister R on R.HandleSN=M.ClinicSN left join BasePersonnel P on P.ID=M.PersonnelID" ..
    ChargeLineJoins,
  order = "收费单号,编码",
  read = Outpatient.ChargeQuery,
}

-- Record sets of the outpatient reports.

-- 就诊记录: a patient's visits, each with its diagnosis, its finished prescriptions and what was
-- charged (cancelled bills and refunded lines left out).
RecordSets.PatientRecord = {
  sql = "select R.PatientID as 病案编号,CONVERT(varchar(10),R.RegisterDate,23) as 日期," ..
    "R.HandleSN as 门诊编号,R.Name as 姓名,S.ListValue as 性别,R.Age as 年龄,O.Name as 科室," ..
    "D.Name as 医生,R.RegisterKind as 挂号类别," ..
    "(select max(C.Diagnosis) from ClinicRecipe C where C.ClinicSN=R.HandleSN) as 临床诊断," ..
    "(select count(*) from ClinicRecipe C where C.ClinicSN=R.HandleSN and C.IsFinish=1) as 处方数," ..
    "R.AmountShould as 挂号费用," ..
    "CONVERT(decimal(18,2),isnull((select sum(I.FeeTotal) from ClinicCharge B" ..
    " inner join ClinicChargeItem I on I.MainID=B.ID" ..
    " where B.ClinicSN=R.HandleSN and B.IsRed<>1 and I.IsRed=0),0)) as 收费金额," ..
    "case when R.IsRed=1 then '已退号' else '' end as 状态" ..
    " from ClinicRegister R left join BaseOffice O on O.ID=R.OfficeID" ..
    " left join BasePersonnel D on D.ID=R.DoctorID" .. ListJoin("S", "Sex", "R.SexID"),
  order = "日期,门诊编号",
  read = Outpatient.VisitRecord,
}
