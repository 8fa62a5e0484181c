-- ---- Lists of the warehouse, the pharmacies and prices. The client narrows the pharmacy lists
-- to its own pharmacy (出库去向, 入库来源, 药品类别).

local function Amount(items)
  return " left join (select MainID,round(sum(Price*Quantity),2) as Amount from " .. items ..
    " group by MainID) A on A.MainID=M.ID"
end

-- Warehouse receipts of one kind; the source is a supplier for purchases, an office otherwise.
local function WarehouseIn(kind, from_supplier)
  local source = from_supplier and "DictProvider" or "BaseOffice"
  return "select M.ID,M.HandleSN as 入库单号,CONVERT(varchar(10),M.InDate,23) as 入库日期,K.Name as 药品类别," ..
    "W.Name as 入库药库,S.Name as 入库来源,P.Name as 经手人,M.InvoiceNo as 发票号码,isnull(A.Amount,0) as 金额," ..
    PharmacyState.Confirm .. " as 确认状态,M.Confirmer as 确认人," .. PharmacyState.Settle .. " as 结算状态," ..
    "M.Memo as 备注 from WarehouseIn M left join DictDrugKind K on K.ID=M.WarehouseKindID" ..
    " left join BaseWarehouse W on W.ID=M.WarehouseID left join " .. source .. " S on S.ID=M.Source" ..
    " left join BasePersonnel P on P.ID=M.PersonnelID" .. Amount("WarehouseInItem") ..
    " where M.Kind=" .. Q(kind)
end
-- Warehouse issues of one kind; the destination is the supplier for returns, an office otherwise.
local function WarehouseOut(kind, to_supplier)
  local dest = to_supplier and "DictProvider" or "BaseOffice"
  return "select M.ID,M.HandleSN as 出库单号,CONVERT(varchar(10),M.OutDate,23) as 出库日期,K.Name as 药品类别," ..
    "W.Name as 出库药库,D.Name as 出库去向,P.Name as 经手人,isnull(A.Amount,0) as 金额," ..
    PharmacyState.Confirm .. " as 确认状态,M.Confirmer as 确认人," .. PharmacyState.Settle .. " as 结算状态," ..
    "M.Memo as 备注 from WarehouseOut M left join DictDrugKind K on K.ID=M.WarehouseKindID" ..
    " left join BaseWarehouse W on W.ID=M.WarehouseID left join " .. dest .. " D on D.ID=M.Destination" ..
    " left join BasePersonnel P on P.ID=M.PersonnelID" .. Amount("WarehouseOutItem") ..
    " where M.Kind=" .. Q(kind)
end

Pages.WarehouseInBuy = {sql = WarehouseIn("采购入库", true), order = "入库单号 desc", read = Pharmacy.WarehouseBuy}
Pages.WarehouseInInner = {sql = WarehouseIn("内部入库", false), order = "入库单号 desc",
                          read = Pharmacy.WarehouseInInner}
Pages.WarehouseOutRefund = {sql = WarehouseOut("退货出库", true), order = "出库单号 desc",
                            read = Pharmacy.WarehouseOutRefund}
Pages.WarehouseOutInner = {sql = WarehouseOut("内部出库", false), order = "出库单号 desc",
                           read = Pharmacy.WarehouseOutInner}
Pages.WarehouseOutLoss = {sql = WarehouseOut("报损出库", false), order = "出库单号 desc",
                          read = Pharmacy.WarehouseOutLoss}

-- ---- What the pharmacies confirm: the warehouse's internal issues to them (WO) and its internal
-- receipts from them (WI). The variants of the western and herbal pharmacies are the same lists.
local function Variants(name, def)
  for _, v in ipairs({"", "Xyf", "Zyf"}) do Pages[name .. v] = def end
end
Variants("ClinicDrugstoreWOList", {sql = WarehouseOut("内部出库", false), order = "出库单号 desc",
                                   read = Pharmacy.ClinicConfirmOut})
Variants("ClinicDrugstoreWIList", {sql = WarehouseIn("内部入库", false), order = "入库单号 desc",
                                   read = Pharmacy.ClinicConfirmIn})
Pages.WardDrugstoreWOList = {
  sql = "select * from (" .. WarehouseOut("内部出库", false) .. ") T where 出库去向='住院药房'",
  order = "出库单号 desc", read = Pharmacy.WardConfirmOut,
}
Pages.WardDrugstoreWIList = {sql = WarehouseIn("内部入库", false), order = "入库单号 desc",
                             read = Pharmacy.WardConfirmIn}

-- ---- The pharmacies' own bills: internal receipts, internal issues and losses.
local function PharmacyBill(tbl, inward, kind)
  local sn, day, place = "出库单号", "出库日期", "出库去向"
  local office = "M.Destination"
  if inward then sn, day, place, office = "入库单号", "入库日期", "入库来源", "M.Source" end
  return "select M.ID,M.HandleSN as " .. sn .. ",CONVERT(varchar(10),M.BillDate,23) as " .. day ..
    ",K.Name as 药品类别,O.Name as " .. place .. ",P.Name as 经手人," .. PharmacyState.Settle ..
    " as 结算状态,M.Memo as 备注 from " .. tbl .. " M left join DictDrugKind K on K.ID=M.DrugKindID" ..
    " left join BaseOffice O on O.ID=" .. office .. " left join BasePersonnel P on P.ID=M.PersonnelID" ..
    " where M.Kind=" .. Q(kind)
end
Pages.ClinicDrugstoreInInner = {sql = PharmacyBill("ClinicDrugstoreIn", true, "内部入库"),
                                order = "入库单号 desc", read = Pharmacy.ClinicIn}
Pages.ClinicDrugstoreOutInner = {sql = PharmacyBill("ClinicDrugstoreOut", false, "内部出库"),
                                 order = "出库单号 desc", read = Pharmacy.ClinicOut}
Pages.ClinicDrugstoreOutLoss = {sql = PharmacyBill("ClinicDrugstoreOut", false, "报损出库"),
                                order = "出库单号 desc", read = Pharmacy.ClinicOut}
Pages.WardDrugstoreInInner = {sql = PharmacyBill("WardDrugstoreIn", true, "内部入库"),
                              order = "入库单号 desc", read = Pharmacy.WardIn}
Pages.WardDrugstoreOutInner = {sql = PharmacyBill("WardDrugstoreOut", false, "内部出库"),
                               order = "出库单号 desc", read = Pharmacy.WardOut}
Pages.WardDrugstoreOutLoss = {sql = PharmacyBill("WardDrugstoreOut", false, "报损出库"),
                              order = "出库单号 desc", read = Pharmacy.WardOut}

-- ---- Stocktakes (盘点) and daily closings (日结): one table per store, told apart by Kind.
local function Checks(tbl, kind, store_column, store_join)
  return "select M.ID,M.HandleSN as 盘点单号,CONVERT(varchar(10),M.CheckDate,23) as 日期," .. store_column ..
    ",P.Name as 操作员," .. PharmacyState.Finish .. " as 完成状态,M.Memo as 备注 from " .. tbl .. " M" ..
    store_join .. " left join BasePersonnel P on P.ID=M.PersonnelID where M.Kind=" .. Q(kind)
end
local warehouse = {"W.Name as 药库", " left join BaseWarehouse W on W.ID=M.WarehouseID"}
local kind = {"K.Name as 药品类别", " left join DictDrugKind K on K.ID=M.DrugKindID"}
for _, c in ipairs({
  {"WarehouseCheck", "WarehouseCheck", "盘点", warehouse, Pharmacy.WarehouseCheck},
  {"WarehouseCheckDay", "WarehouseCheck", "日结", warehouse, Pharmacy.WarehouseCheckDay},
  {"ClinicDrugstoreCheck", "ClinicDrugstoreCheck", "盘点", kind, Pharmacy.ClinicCheck},
  {"ClinicDrugstoreCheckDay", "ClinicDrugstoreCheck", "日结", kind, Pharmacy.ClinicCheckDay},
  {"WardDrugstoreCheck", "WardDrugstoreCheck", "盘点", kind, Pharmacy.WardCheck},
  {"WardDrugstoreCheckDay", "WardDrugstoreCheck", "日结", kind, Pharmacy.WardCheckDay},
}) do
  Pages[c[1]] = {sql = Checks(c[2], c[3], c[4][1], c[4][2]), order = "盘点单号 desc", read = c[5]}
end

-- ---- Price adjustments of drugs, materials, beds and charge items.
local function Prices(tbl, kinds, caption)
  return "select M.ID,M.HandleSN as 调价单号,CONVERT(varchar(10),M.PriceDate,23) as 调价日期,K.Name as " ..
    caption .. ",P.Name as 操作员," .. PharmacyState.Finish .. " as 完成状态,M.Memo as 备注 from " .. tbl ..
    " M left join " .. kinds .. " K on K.ID=M.KindID left join BasePersonnel P on P.ID=M.PersonnelID"
end
Pages.PriceDrug = {sql = Prices("PriceDrug", "DictDrugKind", "药品类别"), order = "调价单号 desc",
                   read = Pharmacy.PriceDrug}
Pages.PriceStuff = {sql = Prices("PriceStuff", "DictStuffKind", "材料类别"), order = "调价单号 desc",
                    read = Pharmacy.PriceStuff}
Pages.PriceBed = {sql = Prices("PriceBed", "DictBedKind", "床位类别"), order = "调价单号 desc",
                  read = Pharmacy.PriceBed}
Pages.PriceCharge = {sql = Prices("PriceCharge", "DictChargeKind", "项目类别"), order = "调价单号 desc",
                     read = Pharmacy.PriceCharge}
