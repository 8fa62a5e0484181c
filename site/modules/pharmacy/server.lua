-- The server's named operations and item sets of the warehouse and the pharmacies.

-- 确认药库出库, 确认药库入库 of every pharmacy module
local confirm = {"130400", "130500", "140500", "140600", "210100", "210200", "220100", "220200",
                 "230100", "230200"}
ServerRights.DirectUpdate.ConfirmWarehouseOut = {write = confirm}
ServerRights.DirectUpdate.ConfirmWarehouseIn = {write = confirm}
ServerRights.DirectInsert.BuyToOut = {write = {"240800"}}  -- 采购入库: the whole receipt issued at once

-- Stocktakes and daily closings ask whether a stocktake is open.
ServerRights.GetBool.IsWarehouseChecking = {read = {"241300", "241400"}}
ServerRights.GetBool.IsClinicDrugstoreChecking = {
  read = {"130900", "131000", "210600", "210700", "220600", "220700", "230600", "230700"},
}
ServerRights.GetBool.IsWardDrugstoreChecking = {read = {"141300", "141400"}}

-- Stocktakes and daily closings (药房盘点, 药房日结, 药库盘点, 药库日结); the validity snapshot of
-- 有效期预警. A finished document's lines stay as they were finished.
local function Finished(tbl, message)
  return {{"select count(*) from " .. tbl .. " where ID={main} and IsFinish=1", message}}
end
local function Both(name, codes, tbl, message)
  ServerRights.InitRs[name] = {write = codes}
  ServerRights.UpdateRs[name] = {write = codes, refuse = {Save = Finished(tbl, message)}}
end
local checked = "盘点已完成，不能修改"
Both("ClinicDrugstoreCheck", Pharmacy.Codes(Pharmacy.ClinicCheck, Pharmacy.ClinicCheckDay), "ClinicDrugstoreCheck",
     checked)
Both("DrugstoreCheck", {"210600", "210700"}, "ClinicDrugstoreCheck", checked)
ServerRights.InitRs.DrugstoreCheckXyf = {write = {"220600", "220700"}}
ServerRights.InitRs.DrugstoreCheckZyf = {write = {"230600", "230700"}}
Both("WardDrugstoreCheck", Pharmacy.Codes(Pharmacy.WardCheck, Pharmacy.WardCheckDay), "WardDrugstoreCheck", checked)
Both("WarehouseCheck", Pharmacy.Codes(Pharmacy.WarehouseCheck, Pharmacy.WarehouseCheckDay), "WarehouseCheck",
     checked)
ServerRights.InitRs.WarehouseValidityCheck = {write = {"240400", "102300"}}

-- Pharmacy receipts and issues (药房内部入库, 内部出库, 报损出库), warehouse receipts and issues.
ServerRights.UpdateRs.ClinicDrugstoreIn = {write = Pharmacy.ClinicIn}
ServerRights.UpdateRs.ClinicDrugstoreOut = {write = Pharmacy.ClinicOut}
ServerRights.UpdateRs.WardDrugstoreIn = {write = Pharmacy.WardIn}
ServerRights.UpdateRs.WardDrugstoreOut = {write = Pharmacy.WardOut}
ServerRights.UpdateRs.DrugstoreIn = {write = {"210300", "220300", "230300"}}
ServerRights.UpdateRs.DrugstoreOut = {write = {"210400", "210500", "220400", "220500", "230400", "230500"}}
ServerRights.UpdateRs.WarehouseIn = {write = {"240800", "240900"}}
ServerRights.UpdateRs.WarehouseOut = {write = {"241000", "241100", "241200"}}

-- Price adjustments: 药品价格, 材料价格, 床位价格, 收费项目价格.
local priced = "调价已完成，不能修改"
Both("PriceDrug", Pharmacy.PriceDrug, "PriceDrug", priced)
Both("PriceStuff", Pharmacy.PriceStuff, "PriceStuff", priced)
Both("PriceBed", Pharmacy.PriceBed, "PriceBed", priced)
Both("PriceCharge", Pharmacy.PriceCharge, "PriceCharge", priced)
