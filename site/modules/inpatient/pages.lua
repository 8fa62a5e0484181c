-- The lists of the inpatient desks.

-- 入院登记: every admission, "在院" or "已出院", where it lies now.
Pages.BookInpatient = {
  sql = "select S.ID,S.住院编号,S.病案编号,S.姓名,S.性别,S.年龄,S.入院日期 as 日期,S.当前科室 as 科室," ..
    "S.医生 as 经管医生,A.Name as 开卡医生,S.住院病区,S.床位编号,S.保险类别,Y.ListValue as 医疗类别," ..
    "S.入院诊断,B.YbSN as 医保住院号,P.Name as 登记员,S.在院状态 as 状态,S.出院日期 from " .. Inpatient.Stays ..
    " inner join BookInpatient B on B.ID=S.ID left join BasePersonnel A on A.ID=B.ApplyDoctorID" ..
    " left join BasePersonnel P on P.ID=B.PersonnelID" .. ListJoin("Y", "ZyYlKind", "B.YbKindID"),
  order = "ID",
  read = Inpatient.Book,
}

-- 夜班登记
Pages.BookNight = {
  sql = "select N.ID,O.Name as 住院病区,P.Name as 夜班人员,CONVERT(varchar(10),N.BookDate,23) as 夜班日期," ..
    "K.Name as 夜班类别,N.Memo as 备注 from BookNight N left join BaseOffice O on O.ID=N.OfficeID" ..
    " left join BasePersonnel P on P.ID=N.PersonnelID left join DictNightKind K on K.ID=N.KindID",
  order = "ID",
  read = Inpatient.Night,
}

-- 转科转床
Pages.ChangeInpatient = {
  sql = "select C.ID,C.InpatientSN as 住院编号,B.Name as 姓名,CONVERT(varchar(10),C.ChangeDate,23) as 日期," ..
    "O.Name as 转至科室,D.Name as 医生,W.Name as 住院病区,BC.Code as 床位编号,P.Name as 操作员,C.Memo as 备注" ..
    " from ChangeInpatient C left join BookInpatient B on B.HandleSN=C.InpatientSN" ..
    " left join BaseOffice O on O.ID=C.OfficeID left join BasePersonnel D on D.ID=C.DoctorID" ..
    " left join BaseOffice W on W.ID=C.WardOfficeID left join BaseBedCode BC on BC.ID=C.BedID" ..
    " left join BasePersonnel P on P.ID=C.PersonnelID",
  order = "ID",
  read = Inpatient.Change,
}

-- 住院预交费
Pages.InpatientPrepay = {
  sql = "select M.ID,M.HandleSN as 预交单号,M.InpatientSN as 住院编号,B.Name as 姓名," ..
    "CONVERT(varchar(10),M.PrepayDate,23) as 日期,M.Amount as 金额,P.Name as 收费员,M.Memo as 备注" ..
    " from InpatientPrepay M left join BookInpatient B on B.HandleSN=M.InpatientSN" ..
    " left join BasePersonnel P on P.ID=M.PersonnelID where M.IsRed=0",
  order = "ID",
  read = Inpatient.Prepay,
}

-- 出院结算: the settlements, "已结算" or "已取消".
Pages.InpatientOut = {
  sql = "select M.ID,M.HandleSN as 出院单号,M.InpatientSN as 住院编号,B.Name as 姓名," ..
    "CONVERT(varchar(10),M.OutDate,23) as 出院日期,M.AmountChargeUp as 记账总计,M.AmountDerate as 减免金额," ..
    "M.Cash as 费用合计,M.AmountPrepay as 住院预交,M.AmountAdd as 出院补交,M.AmountFact as 实收金额," ..
    "M.AmountChange as 找零金额,P.Name as 结算员,R.ListValue as 出院原因,M.Diagnosis as 出院诊断," ..
    "case when M.IsRed=1 then '已取消' else '已结算' end as 状态 from InpatientOut M" ..
    " left join BookInpatient B on B.HandleSN=M.InpatientSN left join BasePersonnel P on P.ID=M.PersonnelID" ..
    ListJoin("R", "市医保出院原因", "M.YbOutCauseID"),
  order = "ID",
  read = Inpatient.Out,
}
