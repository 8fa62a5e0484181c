-- The server's named operations and item sets of doctor's orders.
-- Order lines: their rules run per stay. Whatever a client sends, a stay out of the hospital takes
-- no orders, and every order not yet proofread holds what the entry checks (proofread orders are
-- neither corrected nor deleted: the server's item writer refuses them).
local function Unproofread(condition, message)
  return {"select count(*) from DoctorAdviceBook B where B.InpatientSN={main} and B.State=0 and " .. condition, message}
end
ServerRights.UpdateRs.DoctorAdviceBookItem = {
  write = Orders.Book,
  master = "InpatientSN",
  refuse = {
    Save = {
      {"select count(*) where not exists (select 1 from BookInpatient where HandleSN={main})", "住院编号不存在"},
      {"select '住院编号：'+HandleSN+'已出院' from ViewInpatient where HandleSN={main} and IsOut=1"},
    },
    Saved = {
      Unproofread("B.Price=99999", "价格为99999，请调整"),
      Unproofread("B.Price<0", "价格不能为负数"),
      Unproofread("B.ChargeKind='普通床位' and B.Quantity<>1", "床位费必须每日记账"),
      Unproofread("isnull(B.ChargeKind,'')=''", "项目类别不能为空，请检查"),
      Unproofread("B.ChargeKind in " .. Orders.Drugs .. " and B.AdministrationMethodID is null", "请选择：给药方式"),
      Unproofread("isnull(B.Advice,'')='' and exists (select 1 from DictAdministrationMethod M where " ..
                  "M.ID=B.AdministrationMethodID and lower(M.Name)='ivd')", "请正确填写：嘱托"),
      Unproofread("B.ParentID>0 and exists (select 1 from DoctorAdviceBook P where P.ID=B.ParentID and " ..
                  "isnull(P.AdministrationMethodID,0)<>isnull(B.AdministrationMethodID,0))", "子医嘱的给药方式必须与父医嘱一致"),
      Unproofread("B.ParentID>0 and exists (select 1 from DoctorAdviceBook P where P.ID=B.ParentID and " ..
                  "isnull(P.ExecuteFreqID,0)<>isnull(B.ExecuteFreqID,0))", "子医嘱的执行频率必须与父医嘱一致"),
    },
  },
}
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
