-- Record sets of the stock reports: current stock, movements over a period, the buy plan and the
-- expiry warning of the warehouses and pharmacies. Warehouse figures are in store units,
-- pharmacy figures in retail units.

-- A drug's description (alias C) by name, with its unit column.
local function DrugColumns(unit)
  return "C.Code as 编码,C.Name as 名称,C.Specification as 规格型号," .. unit .. ",MF.Name as 生产企业," ..
    "F.Name as 剂型,K.Name as 药品类别," .. EnabledText("C.Enabled", "启用状态")
end
local DrugJoins = " left join DictDrugKind K on K.ID=C.KindID left join DictDrugForm F on F.ID=C.FormID" ..
  " left join DictManufacturer MF on MF.ID=C.ManufacturerID"

local function Quoted(list)
  local out = {}
  for _, v in ipairs(list) do table.insert(out, Q(v)) end
  return table.concat(out, ",")
end

-- A day of a datetime column, as the range compares it.
local function Day(column)
  return "CONVERT(varchar(10)," .. column .. ",23)"
end

-- Per drug (column Code) over moves (Code, Day, Kind, Quantity, signed): the stock before {begin},
-- the movements of each kind from {begin} to {end} (issues as positive figures, stocktake
-- differences signed) and the stock at {end}; one grouped pass.
local function PeriodSums(moves, kinds, extra_keys)
  local keys = "S.Code" .. (extra_keys or "")
  local cols = {}
  for _, k in ipairs(kinds) do
    local sign = k[3] and "-" or ""
    table.insert(cols, "sum(case when S.Day>={begin} and S.Kind=" .. Q(k[1]) .. " then " .. sign ..
      "S.Quantity else 0 end) as " .. Ident(k[2]))
  end
  return "select " .. keys .. ",sum(case when S.Day<{begin} then S.Quantity else 0 end) as 期初," ..
    table.concat(cols, ",") .. ",sum(S.Quantity) as 期末 from (" .. moves .. ") S where S.Day<={end}" ..
    " group by " .. keys
end
-- The period's columns of PeriodSums, as the outer select names them from alias G.
local function PeriodColumns(kinds)
  local cols = {"G.期初 as 期初"}
  for _, k in ipairs(kinds) do table.insert(cols, "G." .. Ident(k[2]) .. " as " .. Ident(k[2])) end
  table.insert(cols, "G.期末 as 期末")
  return table.concat(cols, ",")
end

-- ---- The pharmacies. Each store as the server's stock views count it: the offices that confirm
-- warehouse bills, the outpatient ("Clinic") or ward bills, and the dispensed doctor's orders.
local Pharmacies = {
  [""] = {view = "ViewCurDrugstoreStock", offices = {"药房"}, own = "Clinic"},
  Xyf = {view = "ViewCurDrugstoreStockXyf", offices = {"西药房"}, own = "Clinic", kinds = {"西药", "中成药"}},
  Zyf = {view = "ViewCurDrugstoreStockZyf", offices = {"中草药房"}, own = "Clinic", kinds = {"中草药"}},
  Ward = {view = "ViewCurWardDrugstoreStock", offices = {"住院药房"}, own = "Ward"},
}
-- The movement kinds of a pharmacy's period: kind, column, shown as an issue.
local PharmacyKinds = {
  {"药库入库", "药库入库"}, {"内部入库", "内部入库"}, {"退回药库", "退回药库", true},
  {"内部出库", "内部出库", true}, {"报损出库", "报损出库", true}, {"处方发药", "处方发药", true},
  {"医嘱发药", "医嘱发药", true}, {"盘点", "盘点损益"},
}

-- Every movement of a pharmacy (Code, Day, Kind, Quantity in retail units).
local function PharmacyMoves(p)
  local offices = Quoted(p.offices)
  local parts = {
    "select I.Code as Code," .. Day("M.OutDate") .. " as Day,'药库入库' as Kind,I.Quantity*C.StoreRate as Quantity" ..
      " from WarehouseOut M inner join WarehouseOutItem I on I.MainID=M.ID inner join BaseOffice O on O.ID=M.Destination" ..
      " inner join BaseDrugCode C on C.Code=I.Code where M.IsDrugstoreConfirm=1 and O.Name in (" .. offices .. ")",
    "select I.Code," .. Day("M.InDate") .. ",'退回药库',-I.Quantity*C.StoreRate" ..
      " from WarehouseIn M inner join WarehouseInItem I on I.MainID=M.ID inner join BaseOffice O on O.ID=M.Source" ..
      " inner join BaseDrugCode C on C.Code=I.Code where M.IsDrugstoreConfirm=1 and O.Name in (" .. offices .. ")",
  }
  local own = p.own
  table.insert(parts, "select I.Code," .. Day("M.BillDate") .. ",'内部入库',I.Quantity from " .. own ..
    "DrugstoreIn M inner join " .. own .. "DrugstoreInItem I on I.MainID=M.ID")
  table.insert(parts, "select I.Code," .. Day("M.BillDate") .. ",case when M.Kind='报损出库' then '报损出库'" ..
    " else '内部出库' end,-I.Quantity from " .. own .. "DrugstoreOut M inner join " .. own ..
    "DrugstoreOutItem I on I.MainID=M.ID")
  table.insert(parts, "select I.Code," .. Day("M.CheckDate") .. ",'盘点',I.CheckQuantity-I.AccountQuantity from " ..
    own .. "DrugstoreCheck M inner join " .. own .. "DrugstoreCheckItem I on I.MainID=M.ID where M.IsFinish=1")
  if own == "Clinic" then
    table.insert(parts, "select I.Code," .. Day("M.RecipeDate") .. ",'处方发药',-I.Quantity*I.Pairs" ..
      " from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID where M.IsCharge=1 and M.IsRed=0")
  end
  table.insert(parts, "select B.Code,E.ExecDate,'医嘱发药',-B.QuantityFact from DoctorAdviceExecute E" ..
    " inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID where E.IsSend=1 and E.IsRedSend=0" ..
    " and B.ChargeKind in ('西药','中成药','中草药')")
  return table.concat(parts, " union all ")
end

local function KindsOnly(p)
  if p.kinds == nil then return "" end
  return " where K.Name in (" .. Quoted(p.kinds) .. ")"
end

local function PharmacyStock(p, read)
  return {
    sql = "select " .. DrugColumns("C.SellUnit as 零售单位") .. ",S.Stock as 库存数量,P.SellPrice as 零售价格," ..
      "round(S.Stock*isnull(P.SellPrice,0),2) as 库存金额 from " .. p.view .. " S" ..
      " inner join BaseDrugCode C on C.Code=S.Code" .. DrugJoins ..
      " left join ViewCurPriceDrug P on P.DrugID=C.ID" .. KindsOnly(p),
    order = "药品类别,编码",
    read = read,
  }
end

local function PharmacySum(p, read)
  return {
    sql = "select " .. DrugColumns("C.SellUnit as 零售单位") .. "," .. PeriodColumns(PharmacyKinds) ..
      ",P.SellPrice as 零售价格,round(G.期末*isnull(P.SellPrice,0),2) as 期末金额 from (" ..
      PeriodSums(PharmacyMoves(p), PharmacyKinds) .. ") G inner join BaseDrugCode C on C.Code=G.Code" ..
      DrugJoins .. " left join ViewCurPriceDrug P on P.DrugID=C.ID" .. KindsOnly(p),
    range = "日期",
    order = "药品类别,编码",
    read = read,
  }
end

for variant, p in pairs(Pharmacies) do
  if variant == "Ward" then
    RecordSets.WardDrugstoreStock = PharmacyStock(p, Pharmacy.WardStock)
    RecordSets.WardDrugstoreSum = PharmacySum(p, Pharmacy.WardSum)
  else
    RecordSets["DrugstoreStock" .. variant] = PharmacyStock(p, Pharmacy.ClinicStock)
    RecordSets["DrugstoreSum" .. variant] = PharmacySum(p, Pharmacy.ClinicSum)
  end
end

-- ---- The warehouses.

-- The average purchase price of each drug in each warehouse (store units), over its receipts.
local BuyPrice = "(select M.WarehouseID as WarehouseID,I.Code as Code," ..
  "case when sum(I.Quantity)>0 then round(sum(I.Price*I.Quantity)/sum(I.Quantity),4) end as Price" ..
  " from WarehouseIn M inner join WarehouseInItem I on I.MainID=M.ID where M.Kind='采购入库'" ..
  " group by M.WarehouseID,I.Code)"

RecordSets.WarehouseStock = {
  sql = "select W.Name as 查询药库," .. DrugColumns("C.StoreUnit as 库存单位") .. ",S.Stock as 库存数量," ..
    "B.Price as 进价,round(S.Stock*isnull(B.Price,0),2) as 进价金额,P.SellPrice as 零售价格," ..
    "round(S.Stock*C.StoreRate*isnull(P.SellPrice,0),2) as 零售金额" ..
    " from ViewCurWarehouseStock S inner join BaseWarehouse W on W.ID=S.WarehouseID" ..
    " inner join BaseDrugCode C on C.Code=S.Code" .. DrugJoins ..
    " left join " .. BuyPrice .. " B on B.WarehouseID=S.WarehouseID and B.Code=S.Code" ..
    " left join ViewCurPriceDrug P on P.DrugID=C.ID",
  order = "查询药库,编码",
  read = Pharmacy.WarehouseStock,
}

local WarehouseKinds = {
  {"采购入库", "采购入库"}, {"内部入库", "内部入库"}, {"退货出库", "退货出库", true},
  {"内部出库", "内部出库", true}, {"报损出库", "报损出库", true}, {"盘点", "盘点损益"},
}
local WarehouseMoves =
  "select M.WarehouseID as WarehouseID,I.Code as Code," .. Day("M.InDate") .. " as Day," ..
  "case when M.Kind='采购入库' then '采购入库' else '内部入库' end as Kind,I.Quantity as Quantity" ..
  " from WarehouseIn M inner join WarehouseInItem I on I.MainID=M.ID" ..
  " union all select M.WarehouseID,I.Code," .. Day("M.OutDate") .. ",case when M.Kind in ('退货出库','报损出库')" ..
  " then M.Kind else '内部出库' end,-I.Quantity from WarehouseOut M inner join WarehouseOutItem I on I.MainID=M.ID" ..
  " union all select M.WarehouseID,I.Code," .. Day("M.CheckDate") .. ",'盘点',I.CheckQuantity-I.AccountQuantity" ..
  " from WarehouseCheck M inner join WarehouseCheckItem I on I.MainID=M.ID where M.IsFinish=1"

RecordSets.WarehouseSum = {
  sql = "select W.Name as 统计药库," .. DrugColumns("C.StoreUnit as 库存单位") .. "," ..
    PeriodColumns(WarehouseKinds) .. " from (" .. PeriodSums(WarehouseMoves, WarehouseKinds, ",S.WarehouseID") ..
    ") G inner join BaseWarehouse W on W.ID=G.WarehouseID inner join BaseDrugCode C on C.Code=G.Code" .. DrugJoins,
  range = "日期",
  order = "统计药库,编码",
  read = Pharmacy.WarehouseSum,
}

-- Every enabled drug of a warehouse's kind at or below its minimum, with what brings it up to its
-- maximum; a drug never received counts as none in stock.
RecordSets.WarehouseBuyPlan = {
  sql = "select W.Name as 计划药库," .. DrugColumns("C.StoreUnit as 库存单位") .. ",isnull(S.Stock,0) as 库存数量," ..
    "C.StoreMin as 最小库存,C.StoreMax as 最大库存,C.StoreMax-isnull(S.Stock,0) as 采购数量,B.Price as 进价," ..
    "round((C.StoreMax-isnull(S.Stock,0))*isnull(B.Price,0),2) as 采购金额" ..
    " from BaseWarehouse W inner join BaseDrugCode C on C.KindID=W.KindID and C.Enabled=1" .. DrugJoins ..
    " left join ViewCurWarehouseStock S on S.WarehouseID=W.ID and S.Code=C.Code" ..
    " left join " .. BuyPrice .. " B on B.WarehouseID=W.ID and B.Code=C.Code" ..
    " where isnull(S.Stock,0)<=C.StoreMin and C.StoreMax>isnull(S.Stock,0)",
  order = "计划药库,编码",
  read = Pharmacy.WarehouseBuyPlan,
}

-- Every batch still in a warehouse, with its expiry date.
RecordSets.WarehouseValidityCheck = {
  sql = "select W.Name as 预警药库," .. DrugColumns("C.StoreUnit as 库存单位") .. ",V.BatchNo as 批号," ..
    Day("V.ExpireDate") .. " as 有效期,V.Quantity as 库存数量 from (" ..
    "select T.WarehouseID as WarehouseID,T.Code as Code,T.BatchNo as BatchNo,T.ExpireDate as ExpireDate," ..
    "sum(T.Quantity) as Quantity from (" ..
    "select M.WarehouseID as WarehouseID,I.Code as Code,I.BatchNo as BatchNo,I.ExpireDate as ExpireDate," ..
    "I.Quantity as Quantity from WarehouseIn M inner join WarehouseInItem I on I.MainID=M.ID" ..
    " union all select M.WarehouseID,I.Code,I.BatchNo,I.ExpireDate,-I.Quantity" ..
    " from WarehouseOut M inner join WarehouseOutItem I on I.MainID=M.ID) T" ..
    " where T.ExpireDate is not null group by T.WarehouseID,T.Code,T.BatchNo,T.ExpireDate" ..
    " having sum(T.Quantity)>0) V inner join BaseWarehouse W on W.ID=V.WarehouseID" ..
    " inner join BaseDrugCode C on C.Code=V.Code" .. DrugJoins,
  order = "有效期,编码",
  read = Pharmacy.WarehouseValidity,
}

-- Their layouts.
ServerRights.Report.DrugstoreStock = {read = Pharmacy.ClinicStock}
ServerRights.Report.DrugstoreSum = {read = Pharmacy.ClinicSum}
ServerRights.Report.WardDrugstoreStock = {read = Pharmacy.WardStock}
ServerRights.Report.WardDrugstoreSum = {read = Pharmacy.WardSum}
ServerRights.Report.WarehouseStock = {read = Pharmacy.WarehouseStock}
ServerRights.Report.WarehouseSum = {read = Pharmacy.WarehouseSum}
ServerRights.Report.WarehouseBuyPlan = {read = Pharmacy.WarehouseBuyPlan}
ServerRights.Report.WarehouseValidityCheck = {read = Pharmacy.WarehouseValidity}
