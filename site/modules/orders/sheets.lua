-- The records of doctor's orders.

-- ---- The order book: an order is read by the entry and deleted from the list only while it is
-- not proofread and its stay is in the hospital.
Sheets.DoctorAdviceBook = {
  table = "DoctorAdviceBook",
  columns = "ID,InpatientSN,PersonnelID,AdviceDate",
  read = Orders.Book,
  write = Orders.Book,
  refuse = {
    Del = {{"select count(*) from DoctorAdviceBook where ID={id} and State<>0", "已校对，不能删除"},
           {"select count(*) from DoctorAdviceBook B inner join ViewInpatient V on V.HandleSN=B.InpatientSN " ..
            "where B.ID={id} and V.IsOut=1", "已出院，不能删除"}},
  },
}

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
