-- Patients, searched by name at the registration desks.
Pages.Patient = {
  sql = "select P.ID,P.HandleSN,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄,P.BirthDate as 出生日期," ..
    "P.Address as 地址,P.Tel as 电话,P.Nation as 民族,P.IDCardNo as 身份证号,P.YbNo as 医保号," ..
    "P.Memo as 备注 from Patient P" .. ListJoin("S", "Sex", "P.SexID"),
  order = "ID",
  read = {"320100"},  -- 患者信息
}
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
