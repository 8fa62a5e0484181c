-- ---- Lines of the warehouse and pharmacy documents.

-- Warehouse receipts and issues: manufacturer and location travel as keys, the grid shows names.
local function WarehouseLines(items)
  return {
    sql = "select I.ID,I.MainID,I.Code as 编码,C.Name as 名称,C.Specification as 规格型号," ..
      "I.ManufacturerID as 生产企业,C.StoreUnit as 库存单位,F.Name as 剂型,P.SellPrice as 零售价格," ..
      "I.LocationID as 库位,I.Price as 单价,I.Quantity as 数量,CONVERT(varchar(10),I.ExpireDate,23) as 有效期," ..
      "I.BatchNo as 批号,I.LicenseNo as 批准文号 from " .. items .. " I" ..
      " left join BaseDrugCode C on C.Code=I.Code left join DictDrugForm F on F.ID=C.FormID" ..
      " left join ViewCurPriceDrug P on P.DrugID=C.ID where I.MainID={main} order by I.ID",
    hiding = 2,
  }
end
Sublists.WarehouseIn = WarehouseLines("WarehouseInItem")
Sublists.WarehouseIn.read = Pharmacy.Codes(Pharmacy.WarehouseBuy, Pharmacy.WarehouseInInner)
Sublists.WarehouseOut = WarehouseLines("WarehouseOutItem")
Sublists.WarehouseOut.read = Pharmacy.Codes(Pharmacy.WarehouseOutRefund, Pharmacy.WarehouseOutInner,
                                            Pharmacy.WarehouseOutLoss)

-- A warehouse bill as the pharmacy confirms it, in store units.
local function Confirmed(items, read)
  return {
    sql = "select I.ID,I.MainID,I.Code as 编码,C.Name as 名称,C.Specification as 规格型号,M.Name as 生产企业," ..
      "F.Name as 剂型,C.StoreUnit as 库存单位,I.Quantity as 数量,CONVERT(varchar(10),I.ExpireDate,23) as 有效期," ..
      "I.BatchNo as 批号 from " .. items .. " I left join BaseDrugCode C on C.Code=I.Code" ..
      " left join DictDrugForm F on F.ID=C.FormID left join DictManufacturer M on M.ID=I.ManufacturerID" ..
      " where I.MainID={main} order by I.ID",
    hiding = 2,
    read = read,
  }
end
for _, v in ipairs({"", "Xyf", "Zyf"}) do
  Sublists["ClinicDrugstoreWO" .. v] = Confirmed("WarehouseOutItem", Pharmacy.ClinicConfirmOut)
  Sublists["ClinicDrugstoreWI" .. v] = Confirmed("WarehouseInItem", Pharmacy.ClinicConfirmIn)
end
Sublists.WardDrugstoreWO = Confirmed("WarehouseOutItem", Pharmacy.WardConfirmOut)
Sublists.WardDrugstoreWI = Confirmed("WarehouseInItem", Pharmacy.WardConfirmIn)

-- The pharmacies' own bills, in retail units.
local function PharmacyLines(items, read)
  return {
    sql = "select I.ID,I.MainID,I.Code as 编码," .. PharmacyDrugColumns .. ",C.SellUnit as 零售单位," ..
      "I.Quantity as 数量 from " .. items .. " I" .. PharmacyDrugJoins .. " where I.MainID={main} order by I.ID",
    hiding = 2,
    read = read,
  }
end
Sublists.ClinicDrugstoreIn = PharmacyLines("ClinicDrugstoreInItem", Pharmacy.ClinicIn)
Sublists.ClinicDrugstoreOut = PharmacyLines("ClinicDrugstoreOutItem", Pharmacy.ClinicOut)
Sublists.WardDrugstoreIn = PharmacyLines("WardDrugstoreInItem", Pharmacy.WardIn)
Sublists.WardDrugstoreOut = PharmacyLines("WardDrugstoreOutItem", Pharmacy.WardOut)

-- Stocktakes and closings: book and counted quantities, filtered by the form's search bar.
-- rate: how many retail units one counted unit is (the warehouse counts in store units).
local function CheckLines(items, unit, rate, read)
  return {
    sql = "select I.ID,I.MainID,I.Code as 编码," .. PharmacyDrugColumns .. ",C." .. unit .. " as " ..
      (unit == "StoreUnit" and "库存单位" or "零售单位") .. ",isnull(P.SellPrice,0) as 零售价格," ..
      "I.AccountQuantity as 账面数量,round(I.AccountQuantity*" .. rate .. "*isnull(P.SellPrice,0),2) as 账面金额," ..
      "I.CheckQuantity as 盘点数量 from " .. items .. " I" .. PharmacyDrugJoins ..
      " left join ViewCurPriceDrug P on P.DrugID=C.ID where I.MainID={main}",
    order = "编码",
    condition = true,
    hiding = 2,
    read = read,
  }
end
Sublists.WarehouseCheck = CheckLines("WarehouseCheckItem", "StoreUnit", "C.StoreRate",
                                     Pharmacy.Codes(Pharmacy.WarehouseCheck, Pharmacy.WarehouseCheckDay))
Sublists.ClinicDrugstoreCheck = CheckLines("ClinicDrugstoreCheckItem", "SellUnit", "1",
                                           Pharmacy.Codes(Pharmacy.ClinicCheck, Pharmacy.ClinicCheckDay))
Sublists.WardDrugstoreCheck = CheckLines("WardDrugstoreCheckItem", "SellUnit", "1",
                                         Pharmacy.Codes(Pharmacy.WardCheck, Pharmacy.WardCheckDay))

-- Price adjustments: the item's key first (hidden), its description, the new price.
local function PriceLines(sql, read)
  return {sql = sql, order = "ID", condition = true, hiding = 3, read = read}
end
Sublists.PriceDrug = PriceLines(
  "select I.ID,I.MainID,I.DrugID as DrugId,C.Code as 药品编码,C.Name as 名称," ..
  "C.Specification as 规格型号,C.SellUnit as 零售单位,DM.Name as 生产企业,F.Name as 剂型,I.SellPrice as 零售价格" ..
  " from PriceDrugItem I left join BaseDrugCode C on C.ID=I.DrugID left join DictDrugForm F on F.ID=C.FormID" ..
  " left join DictManufacturer DM on DM.ID=C.ManufacturerID where I.MainID={main}", Pharmacy.PriceDrug)
Sublists.PriceStuff = PriceLines(
  "select I.ID,I.MainID,I.StuffID as StuffId,C.Code as 材料编码,C.Name as 名称," ..
  "C.Specification as 规格型号,C.SellUnit as 零售单位,I.SellPrice as 零售价格" ..
  " from PriceStuffItem I left join BaseStuffCode C on C.ID=I.StuffID where I.MainID={main}", Pharmacy.PriceStuff)
Sublists.PriceBed = PriceLines(
  "select I.ID,I.MainID,I.BedID as BedId,B.Code as 床位编号,O.Name as 住院病区," ..
  "B.Specification as 规格型号,I.SellPrice as 价格 from PriceBedItem I left join BaseBedCode B on B.ID=I.BedID" ..
  " left join BaseOffice O on O.ID=B.OfficeID where I.MainID={main}", Pharmacy.PriceBed)
Sublists.PriceCharge = PriceLines(
  "select I.ID,I.MainID,I.ChargeID as ChargeId,C.Code as 项目编码,C.Name as 项目名称," ..
  "C.Specification as 规格型号,C.SellUnit as 单位,I.SellPrice as 价格" ..
  " from PriceChargeItem I left join BaseChargeCode C on C.ID=I.ChargeID where I.MainID={main}",
  Pharmacy.PriceCharge)
