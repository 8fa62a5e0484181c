-- The lists of the order desks.

-- ---- The order book (长期医嘱登记, 临时医嘱登记, 医技申请).

-- ---- Ward dispensing and returns (医嘱摆药, 医嘱退药).

-- 医嘱摆药: the dispensing bills; the screen keeps those of its pharmacy's kinds.
Pages.DoctorAdviceDrugSend = {
  sql = "select M.ID,M.HandleSN as 摆药单号,W.Name as 住院病区,CONVERT(varchar(10),M.SendDate,23) as 日期," ..
    "M.SendKind as 摆药类别,P.Name as 摆药员,M.Memo as 备注 from DoctorAdviceDrugSend M" ..
    " left join BaseOffice W on W.ID=M.WardOfficeID left join BasePersonnel P on P.ID=M.PersonnelID",
  order = "ID",
  read = Orders.Send,
}

-- 医嘱退药: the return bills.
Pages.DoctorAdviceDrugRedSend = {
  sql = "select M.ID,M.HandleSN as 退药单号,W.Name as 住院病区,CONVERT(varchar(10),M.SendDate,23) as 日期," ..
    "P.Name as 退药员,M.Memo as 备注 from DoctorAdviceDrugRedSend M" ..
    " left join BaseOffice W on W.ID=M.WardOfficeID left join BasePersonnel P on P.ID=M.PersonnelID",
  order = "ID",
  read = Orders.Return,
}
