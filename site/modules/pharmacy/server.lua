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
-- A counted quantity is never below 0.
local function Counted(items)
  return {{"select count(*) from " .. items .. " where MainID={main} and CheckQuantity<0", "盘点数量不能小于0"}}
end
local function Both(name, codes, tbl, message, items)
  ServerRights.InitRs[name] = {write = codes}
  ServerRights.UpdateRs[name] = {write = codes, refuse = {Save = Finished(tbl, message), Saved = items and Counted(items)}}
end
local checked = "盘点已完成，不能修改"
Both("ClinicDrugstoreCheck", Pharmacy.Codes(Pharmacy.ClinicCheck, Pharmacy.ClinicCheckDay), "ClinicDrugstoreCheck",
     checked, "ClinicDrugstoreCheckItem")
Both("DrugstoreCheck", {"210600", "210700"}, "ClinicDrugstoreCheck", checked, "ClinicDrugstoreCheckItem")
ServerRights.InitRs.DrugstoreCheckXyf = {write = {"220600", "220700"}}
ServerRights.InitRs.DrugstoreCheckZyf = {write = {"230600", "230700"}}
Both("WardDrugstoreCheck", Pharmacy.Codes(Pharmacy.WardCheck, Pharmacy.WardCheckDay), "WardDrugstoreCheck", checked,
     "WardDrugstoreCheckItem")
Both("WarehouseCheck", Pharmacy.Codes(Pharmacy.WarehouseCheck, Pharmacy.WarehouseCheckDay), "WarehouseCheck",
     checked, "WarehouseCheckItem")
ServerRights.InitRs.WarehouseValidityCheck = {write = {"240400", "102300"}}

-- Pharmacy receipts and issues (药房内部入库, 内部出库, 报损出库), warehouse receipts and issues.
-- Whatever leaves a store leaves only what the store holds, checked on the saved lines (the
-- writes are serialized, so two bills cannot both take the last units).
local function Lines(items)
  return "select Code,sum(Quantity) as Quantity from " .. items .. " where MainID={main} group by Code"
end
local function PharmacyOutRefuse(items, store, stock)
  return {Saved = {{StockShort({store = store, available = "isnull(S.Stock,0)+D.Quantity", unit = "SellUnit",
                                lines = Lines(items), stock = stock, short = "isnull(S.Stock,0)<0"}),
                    codes = "select Code from " .. items .. " where MainID={main}"}}}
end
local WardStock = "select Code,sum(Quantity) as Stock from ViewDrugstoreFlow where Code in ({codes}) and " ..
                  "Store in ('住院药房','Ward','WardOrder') group by Code"
-- The warehouse's stock per Code of {codes}, for the bill's warehouse.
local function WarehouseStock(bills)
  return "select Code,sum(Quantity) as Stock from ViewWarehouseFlow where Code in ({codes}) and " ..
         "WarehouseID=(select WarehouseID from " .. bills .. " where ID={main}) group by Code"
end
local WarehouseName = "(select W.Name from BaseWarehouse W inner join WarehouseOut M on M.WarehouseID=W.ID " ..
                      "where M.ID={main})"
ServerRights.UpdateRs.ClinicDrugstoreIn = {write = Pharmacy.ClinicIn}
ServerRights.UpdateRs.ClinicDrugstoreOut = {
  write = Pharmacy.ClinicOut,
  refuse = PharmacyOutRefuse("ClinicDrugstoreOutItem", OutpatientStore, OutpatientStock),
}
ServerRights.UpdateRs.WardDrugstoreIn = {write = Pharmacy.WardIn}
ServerRights.UpdateRs.WardDrugstoreOut = {
  write = Pharmacy.WardOut,
  refuse = PharmacyOutRefuse("WardDrugstoreOutItem", "'住院药房'", WardStock),
}
ServerRights.UpdateRs.DrugstoreIn = {write = {"210300", "220300", "230300"}}
ServerRights.UpdateRs.DrugstoreOut = {
  write = {"210400", "210500", "220400", "220500", "230400", "230500"},
  refuse = PharmacyOutRefuse("ClinicDrugstoreOutItem", OutpatientStore, OutpatientStock),
}
-- A receipt whose units have left may not shrink below what left: its lines before and after
-- the save are checked, so a deleted line counts too.
ServerRights.UpdateRs.WarehouseIn = {
  write = {"240800", "240900"},
  refuse = {Saved = {{StockShort({
    store = "(select W.Name from BaseWarehouse W inner join WarehouseIn M on M.WarehouseID=W.ID where M.ID={main})",
    says = "已出库，入库数量不能少于 ", available = "isnull(D.Quantity,0)-S.Stock", unit = "StoreUnit",
    lines = "select C0.Code as Code,(select sum(Quantity) from WarehouseInItem where MainID={main} and " ..
            "Code=C0.Code) as Quantity from BaseDrugCode C0 where C0.Code in ({codes})",
    stock = WarehouseStock("WarehouseIn"), short = "S.Stock<0"}),
    codes = "select Code from WarehouseInItem where MainID={main}"}}},
}
ServerRights.UpdateRs.WarehouseOut = {
  write = {"241000", "241100", "241200"},
  refuse = {Saved = {{StockShort({store = WarehouseName, available = "isnull(S.Stock,0)+D.Quantity",
                                  unit = "StoreUnit", lines = Lines("WarehouseOutItem"),
                                  stock = WarehouseStock("WarehouseOut"), short = "isnull(S.Stock,0)<0"}),
                      codes = "select Code from WarehouseOutItem where MainID={main}"}}},
}

-- Price adjustments: 药品价格, 材料价格, 床位价格, 收费项目价格.
local priced = "调价已完成，不能修改"
Both("PriceDrug", Pharmacy.PriceDrug, "PriceDrug", priced)
Both("PriceStuff", Pharmacy.PriceStuff, "PriceStuff", priced)
Both("PriceBed", Pharmacy.PriceBed, "PriceBed", priced)
Both("PriceCharge", Pharmacy.PriceCharge, "PriceCharge", priced)
