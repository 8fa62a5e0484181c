-- Cross tabs of the order reports.

-- ---- 住院医生工作量统计: what each doctor's orders charged over the days (日期), by fee kind.
AddReport(Pivots, "WardDoctorSum", Inpatient.FeesByKind({
  source = "select E.ExecDate as 日期,F.Name as 科室,DR.Name as 医生,A.ChargeKind as 费用类别," ..
    "A.Price*A.QuantityFact as 金额 from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" ..
    " inner join ViewInpatient V on V.HandleSN=A.InpatientSN left join BaseOffice F on F.ID=V.OfficeID" ..
    " left join BasePersonnel DR on DR.ID=A.DoctorID where E.IsRed=0",
  keys = "科室,医生",
  read = {"101800", "150100", "201200"},  -- 住院医生工作量统计 (报表统计, 医嘱管理, 院长查询)
}))
