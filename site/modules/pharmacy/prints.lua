-- ---- The printed lines of warehouse receipts and issues (condition "where MainID=" + the bill).
local function Printed(items, read)
  return {
    sql = "select I.MainID,I.Code as 编码,C.Name as 名称,C.Specification as 规格型号,DM.Name as 生产企业," ..
      "C.StoreUnit as 单位,I.Price as 单价,I.Quantity as 数量,round(I.Price*I.Quantity,2) as 金额," ..
      "CONVERT(varchar(10),I.ExpireDate,23) as 有效期,I.BatchNo as 批号,L.Name as 库位 from " .. items .. " I" ..
      " left join BaseDrugCode C on C.Code=I.Code left join DictManufacturer DM on DM.ID=I.ManufacturerID" ..
      " left join BaseWarehouseLocation L on L.ID=I.LocationID",
    order = "编码",
    hiding = 1,
    read = read,
  }
end
RecordSets.WarehouseInPrint = Printed("WarehouseInItem", Pharmacy.Codes(Pharmacy.WarehouseBuy, Pharmacy.WarehouseInInner))
RecordSets.WarehouseOutPrint = Printed("WarehouseOutItem",
  Pharmacy.Codes(Pharmacy.WarehouseOutRefund, Pharmacy.WarehouseOutInner, Pharmacy.WarehouseOutLoss))
-- Their layouts, and those of the stocktakes and daily closings.
ServerRights.Report.WarehouseInBuy = {read = Pharmacy.WarehouseBuy}
ServerRights.Report.WarehouseInInner = {read = Pharmacy.WarehouseInInner}
ServerRights.Report.WarehouseOutRefund = {read = Pharmacy.WarehouseOutRefund}
ServerRights.Report.WarehouseOutInner = {read = Pharmacy.WarehouseOutInner}
ServerRights.Report.WarehouseOutLoss = {read = Pharmacy.WarehouseOutLoss}
ServerRights.Report.WarehouseCheck = {read = Pharmacy.Codes(Pharmacy.WarehouseCheck, Pharmacy.WarehouseCheckDay)}
ServerRights.Report.ClinicDrugstoreCheck = {
  read = Pharmacy.Codes(Pharmacy.ClinicCheck, Pharmacy.ClinicCheckDay, Pharmacy.WardCheck, Pharmacy.WardCheckDay),
}
