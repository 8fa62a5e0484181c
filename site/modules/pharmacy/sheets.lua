-- ---- Headers of the warehouse and pharmacy documents. A settled document (a stocktake or daily
-- closing has covered it) stays as it is; so does an internal warehouse bill once the pharmacy
-- confirmed it, and a finished stocktake, closing or price adjustment.

local function State(tbl, condition, message)
  return {"select count(*) from " .. tbl .. " where ID={id} and " .. condition, message}
end
-- The refusals of a document for correcting and deleting: {condition, state text}.
local function Refusals(tbl, states)
  local cor, del = {}, {}
  for _, s in ipairs(states) do
    table.insert(cor, State(tbl, s[1], s[2] .. "，不能修改"))
    table.insert(del, State(tbl, s[1], s[2] .. "，不能删除"))
  end
  return {Cor = cor, Del = del}
end

local warehouse_bill = {{"IsCheck=1", "已结算"}, {"IsDrugstoreConfirm=1 and Kind like '内部%'", "已确认"}}
Sheets.WarehouseIn = {
  table = "WarehouseIn",
  columns = "ID,HandleSN,InDate,Kind,WarehouseKindID,WarehouseID,Source,PersonnelID,InvoiceNo,Memo",
  write = Pharmacy.Codes(Pharmacy.WarehouseBuy, Pharmacy.WarehouseInInner),
  refuse = Refusals("WarehouseIn", warehouse_bill),
}
-- A receipt whose units have left the warehouse stays.
table.insert(Sheets.WarehouseIn.refuse.Del, {"select count(*) from WarehouseInItem I where I.MainID={id} and " ..
  "(select sum(F.Quantity) from ViewWarehouseFlow F where F.Code=I.Code and F.WarehouseID=" ..
  "(select WarehouseID from WarehouseIn where ID={id}))<(select sum(Quantity) from WarehouseInItem " ..
  "where MainID={id} and Code=I.Code)", "已出库，不能删除"})
Sheets.WarehouseOut = {
  table = "WarehouseOut",
  columns = "ID,HandleSN,OutDate,Kind,WarehouseKindID,WarehouseID,Destination,PersonnelID,Memo",
  write = Pharmacy.Codes(Pharmacy.WarehouseOutRefund, Pharmacy.WarehouseOutInner, Pharmacy.WarehouseOutLoss),
  refuse = Refusals("WarehouseOut", warehouse_bill),
}

-- What a pharmacy confirms: the warehouse bill, read only.
for _, v in ipairs({"", "Xyf", "Zyf"}) do
  Sheets["ViewClinicDrugstoreWO" .. v] = {
    table = "WarehouseOut", columns = Sheets.WarehouseOut.columns .. ",Confirmer", read = Pharmacy.ClinicConfirmOut,
  }
  Sheets["ViewClinicDrugstoreWI" .. v] = {
    table = "WarehouseIn", columns = Sheets.WarehouseIn.columns .. ",Confirmer", read = Pharmacy.ClinicConfirmIn,
  }
end
Sheets.ViewWardDrugstoreWO = {table = "WarehouseOut", columns = Sheets.WarehouseOut.columns .. ",Confirmer",
                              read = Pharmacy.WardConfirmOut}
Sheets.ViewWardDrugstoreWI = {table = "WarehouseIn", columns = Sheets.WarehouseIn.columns .. ",Confirmer",
                              read = Pharmacy.WardConfirmIn}

-- The pharmacies' internal receipts, internal issues and losses.
local function PharmacyBill(tbl, office, codes)
  return {
    table = tbl,
    columns = "ID,HandleSN,BillDate,Kind,DrugKindID," .. office .. ",PersonnelID,Memo",
    write = codes,
    refuse = Refusals(tbl, {{"IsCheck=1", "已结算"}}),
  }
end
Sheets.ClinicDrugstoreIn = PharmacyBill("ClinicDrugstoreIn", "Source", Pharmacy.ClinicIn)
Sheets.ClinicDrugstoreOut = PharmacyBill("ClinicDrugstoreOut", "Destination", Pharmacy.ClinicOut)
Sheets.WardDrugstoreIn = PharmacyBill("WardDrugstoreIn", "Source", Pharmacy.WardIn)
Sheets.WardDrugstoreOut = PharmacyBill("WardDrugstoreOut", "Destination", Pharmacy.WardOut)

-- Stocktakes and daily closings of a store: one table, told apart by Kind.
-- One open count per store: a second stocktake or a closing is refused while one is open, also
-- when two are started at the same moment (checked after the write, in its transaction).
local function Check(tbl, store, codes)
  local refuse = Refusals(tbl, {{"IsFinish=1", "盘点已完成"}})
  refuse.Saved = {{"select case when (select Kind from " .. tbl .. " where ID={id})='日结' then " ..
    "'当前正在盘点，不能日结' else '当前正在盘点，不能新增盘点' end where exists(select 1 from " .. tbl ..
    " O where O.IsFinish=0 and O.ID<>{id} and O." .. store .. "=(select " .. store .. " from " .. tbl ..
    " where ID={id}))"}}
  return {
    table = tbl,
    columns = "ID,HandleSN,CheckDate,Kind," .. store .. ",PersonnelID,Memo,IsFinish",
    write = codes,
    refuse = refuse,
  }
end
Sheets.WarehouseCheck = Check("WarehouseCheck", "WarehouseID",
                              Pharmacy.Codes(Pharmacy.WarehouseCheck, Pharmacy.WarehouseCheckDay))
Sheets.ClinicDrugstoreCheck = Check("ClinicDrugstoreCheck", "DrugKindID",
                                    Pharmacy.Codes(Pharmacy.ClinicCheck, Pharmacy.ClinicCheckDay))
Sheets.WardDrugstoreCheck = Check("WardDrugstoreCheck", "DrugKindID",
                                  Pharmacy.Codes(Pharmacy.WardCheck, Pharmacy.WardCheckDay))

-- Price adjustments: the new prices count once the adjustment is finished.
local function Price(tbl, codes)
  return {
    table = tbl,
    columns = "ID,HandleSN,PriceDate,KindID,PersonnelID,Memo,IsFinish",
    write = codes,
    refuse = Refusals(tbl, {{"IsFinish=1", "调价已完成"}}),
  }
end
Sheets.PriceDrug = Price("PriceDrug", Pharmacy.PriceDrug)
Sheets.PriceStuff = Price("PriceStuff", Pharmacy.PriceStuff)
Sheets.PriceBed = Price("PriceBed", Pharmacy.PriceBed)
Sheets.PriceCharge = Price("PriceCharge", Pharmacy.PriceCharge)
