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
