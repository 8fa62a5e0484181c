-- Patients, searched by name at the registration desks.
Pages.Patient = {
  sql = "select P.ID,P.HandleSN,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄,P.BirthDate as 出生日期," ..
    "P.Address as 地址,P.Tel as 电话,P.Nation as 民族,P.IDCardNo as 身份证号,P.YbNo as 医保号," ..
    "P.Memo as 备注 from Patient P" .. ListJoin("S", "Sex", "P.SexID"),
  order = "ID",
  read = {"320100"},  -- 患者信息
}

-- ---- 西药处方, 中草药处方 (prescribing) and 西药发药, 中草药发药 (dispensing): one list per
-- function over the prescriptions of its kind; the dispensing lists hold the paid ones.
local function RecipeList(kind, herb, paid)
  local sql = "select M.ID,M.HandleSN as 处方单号,CONVERT(varchar(10),M.RecipeDate,23) as 日期," ..
    "M.ClinicSN as 门诊编号,R.Name as 姓名,S.ListValue as 性别,R.Age as 年龄,O.Name as 科室," ..
    "D.Name as 医生,M.Diagnosis as 临床诊断," .. (herb and "M.Pairs as 副数," or "") ..
    "isnull(A.Amount,0) as 金额," .. RecipeState.Charge .. " as 收费状态," ..
    RecipeState.Finish .. " as 完成状态," .. RecipeState.Send .. " as 发药状态," ..
    "M.VerNo as 版本号,P.Name as 操作员,G.Name as 发药员,M.Memo as 备注 from ClinicRecipe M" ..
    " left join ClinicRegister R on R.HandleSN=M.ClinicSN left join BaseOffice O on O.ID=M.OfficeID" ..
    " left join BasePersonnel D on D.ID=M.DoctorID left join BasePersonnel P on P.ID=M.PersonnelID" ..
    " left join BasePersonnel G on G.ID=M.SenderID" ..
    " left join (select MainID,round(sum(Price*Quantity*Pairs),4) as Amount from ClinicRecipeItem" ..
    " group by MainID) A on A.MainID=M.ID" .. ListJoin("S", "Sex", "R.SexID") ..
    " where M.RecipeKind=" .. Q(kind)
  if paid then sql = sql .. " and M.IsFinish=1 and M.IsCharge=1 and M.IsRed=0" end
  return sql
end
Pages.ClinicRecipe = {sql = RecipeList("西成药处方", false, false), order = "ID", read = Outpatient.WesternRecipe}
Pages.ClinicHerbRecipe = {sql = RecipeList("中草药处方", true, false), order = "ID", read = Outpatient.HerbRecipe}
Pages.ClinicRecipeSend = {sql = RecipeList("西成药处方", false, true), order = "ID", read = Outpatient.WesternSend}
Pages.ClinicHerbRecipeSend = {sql = RecipeList("中草药处方", true, true), order = "ID", read = Outpatient.HerbSend}

-- 门诊收费: the charge bills with their state ("已收费", "已取消", "已退费").
Pages.ClinicCharge = {
  sql = "select M.ID,M.HandleSN as 收费单号,M.ClinicSN as 门诊编号,R.Name as 姓名,X.ListValue as 性别," ..
    "O.Name as 科室,D.Name as 医生,M.AmountShould as 应收金额,M.AmountFact as 实收金额," ..
    "M.AmountChange as 找零金额,P.Name as 收费员,CONVERT(varchar(10),M.ChargeDate,23) as 日期," ..
    ChargeState("M.IsRed") .. " as 状态,M.Memo as 备注 from ClinicCharge M" ..
    " left join ClinicRegister R on R.HandleSN=M.ClinicSN" .. ListJoin("X", "Sex", "R.SexID") ..
    " left join BaseOffice O on O.ID=M.OfficeID left join BasePersonnel D on D.ID=M.DoctorID" ..
    " left join BasePersonnel P on P.ID=M.PersonnelID",
  order = "ID",
  read = Outpatient.Charge,
}


-- 门诊挂号: the visits with their state ("已退号" once cancelled) and IsUsed, which the list tests
-- before a cancellation.
Pages.ClinicRegister = {
  sql = "select R.ID,R.HandleSN as 门诊编号,CONVERT(varchar(10),R.RegisterDate,23) as 日期," ..
    "R.PatientID as 病案编号,R.Name as 姓名,S.ListValue as 性别,R.Age as 年龄,O.Name as 科室," ..
    "D.Name as 医生,R.RegisterKind as 挂号类别,Y.ListValue as 医疗类别,R.AmountShould as 应收金额," ..
    "R.AmountFact as 实收金额,R.AmountChange as 找零金额,P.Name as 收费员," ..
    "case when R.IsRed=1 then '已退号' when " .. Outpatient.VisitUsed .. " then '已就诊' else '已挂号' end" ..
    " as 状态,CONVERT(varchar(10),R.RedDate,23) as 退号日期,RP.Name as 退号人,R.RedCause as 退号原因," ..
    "R.Memo as 备注,case when " .. Outpatient.VisitUsed .. " then 1 else 0 end as IsUsed" ..
    " from ClinicRegister R left join BaseOffice O on O.ID=R.OfficeID" ..
    " left join BasePersonnel D on D.ID=R.DoctorID left join BasePersonnel P on P.ID=R.PersonnelID" ..
    " left join BasePersonnel RP on RP.ID=R.RedPersonnelID" ..
    ListJoin("S", "Sex", "R.SexID") .. ListJoin("Y", "MzYlKind", "R.YbKindID"),
  order = "门诊编号",
  read = Outpatient.Register,
}
-- 组合项目设置: the combinations.
Pages.BaseComboCharge = {
  sql = "select ID,HandleSN,ComboCode as 组合编码,ComboName as 组合名称," .. EnabledText("Enabled", "启用状态") ..
    ",UseRange as 应用范围,Memo as 备注 from BaseComboCharge",
  order = "组合编码",
  read = Outpatient.Combos,
}
