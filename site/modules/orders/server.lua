-- The server's named operations and item sets of doctor's orders.
ServerRights.UpdateRs.DoctorAdviceBookItem = {write = Orders.Book}
ServerRights.DirectUpdate.DAProofread = {write = Orders.Book}
ServerRights.DirectUpdate.DAEnd = {write = Orders.Book}
ServerRights.DirectUpdate.DADrugAudit = {write = Orders.Audit}
ServerRights.DirectUpdate.DAExec = {write = Orders.Exec}
ServerRights.DirectUpdate.DADrugSend = {write = Orders.Send}
ServerRights.DirectUpdate.DARefund = {write = Orders.Refund}
ServerRights.DirectUpdate.DADrugRefundSend = {write = Orders.Return}
-- The printed dispensing bills by kind and the return bill.
for _, name in ipairs({"DoctorAdviceSendPO", "DoctorAdviceSendOther", "DoctorAdviceSendIVD", "DoctorAdviceSendHerb"}) do
  ServerRights.Report[name] = {read = Orders.Send}
end
ServerRights.Report.DoctorAdviceRedSend = {read = Orders.Return}
