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

-- Stocktakes: 药房盘点 of each pharmacy, 药库盘点; the validity snapshot of 有效期预警.
local function Both(name, codes)
  ServerRights.InitRs[name] = {write = codes}
  ServerRights.UpdateRs[name] = {write = codes}
end
Both("ClinicDrugstoreCheck", {"130900"})
Both("DrugstoreCheck", {"210600", "220600", "230600"})
ServerRights.InitRs.DrugstoreCheckXyf = {write = {"220600"}}
ServerRights.InitRs.DrugstoreCheckZyf = {write = {"230600"}}
Both("WardDrugstoreCheck", {"141300"})
Both("WarehouseCheck", {"241300"})
ServerRights.InitRs.WarehouseValidityCheck = {write = {"240400", "102300"}}

-- Pharmacy receipts and issues (药房内部入库, 内部出库, 报损出库), warehouse receipts and issues.
ServerRights.UpdateRs.ClinicDrugstoreIn = {write = {"130600"}}
ServerRights.UpdateRs.ClinicDrugstoreOut = {write = {"130700", "130800"}}
ServerRights.UpdateRs.WardDrugstoreIn = {write = {"141000"}}
ServerRights.UpdateRs.WardDrugstoreOut = {write = {"141100", "141200"}}
ServerRights.UpdateRs.DrugstoreIn = {write = {"210300", "220300", "230300"}}
ServerRights.UpdateRs.DrugstoreOut = {write = {"210400", "210500", "220400", "220500", "230400", "230500"}}
ServerRights.UpdateRs.WarehouseIn = {write = {"240800", "240900"}}
ServerRights.UpdateRs.WarehouseOut = {write = {"241000", "241100", "241200"}}

-- Price adjustments: 药品价格, 材料价格, 床位价格, 收费项目价格.
Both("PriceDrug", {"250100"})
Both("PriceStuff", {"250200"})
Both("PriceBed", {"250300"})
Both("PriceCharge", {"250400"})
