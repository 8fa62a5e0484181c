-- The records of doctor's orders.

-- ---- Ward dispensing and returns: a bill is its header; its lines are the executions linked to
-- it afterwards (DADrugSend, DADrugRefundSend). A bill that took lines stays.
Sheets.DoctorAdviceDrugSend = {
  table = "DoctorAdviceDrugSend",
  columns = "ID,HandleSN,WardOfficeID,SendDate,SendKind,PersonnelID,Memo",
  write = Orders.Send,
  refuse = {Del = {{"select count(*) from DoctorAdviceExecute where SendID={id} and IsSend=1", "已摆药，不能删除"}}},
}
Sheets.DoctorAdviceDrugRedSend = {
  table = "DoctorAdviceDrugRedSend",
  columns = "ID,HandleSN,WardOfficeID,SendDate,PersonnelID,Memo",
  write = Orders.Return,
  refuse = {Del = {{"select count(*) from DoctorAdviceExecute where RedSendID={id} and IsRedSend=1",
                    "已退药，不能删除"}}},
}
