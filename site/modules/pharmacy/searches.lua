-- ---- Look-ups of the warehouse and pharmacy bills. A chosen row is copied into the line by
-- column name; 生产企业 and 库位 are the keys the line stores (the grid shows names).

local drug_text = "(编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1})"

-- Receipts: the drugs of the bill's kind (Condition2, the kind's name), with the current retail
-- price and the last price paid.
Searches.WarehouseDrugCode = {
  sql = "select C.Code as 编码,C.Name as 名称,C.Specification as 规格型号,C.ManufacturerID as 生产企业," ..
    "DM.Name as 生产企业名称,C.StoreUnit as 库存单位,F.Name as 剂型,P.SellPrice as 零售价格," ..
    "(select max(L.Price) from WarehouseInItem L where L.ID=(select max(L2.ID) from WarehouseInItem L2" ..
    " where L2.Code=C.Code)) as 单价,K.Name as 药品类别,C.CodePy as 拼音编码 from BaseDrugCode C" ..
    " inner join DictDrugKind K on K.ID=C.KindID left join DictDrugForm F on F.ID=C.FormID" ..
    " left join DictManufacturer DM on DM.ID=C.ManufacturerID left join ViewCurPriceDrug P on P.DrugID=C.ID" ..
    " where C.Enabled=1",
  match = drug_text .. " and ({cond2}='' or 药品类别={cond2})",
  order = "编码",
  top = 50,
  read = Pharmacy.Codes(Pharmacy.WarehouseBuy, Pharmacy.WarehouseInInner),
}

-- Issues: the batches the warehouse (Condition2, its ID) holds, the one expiring first first.
Searches.WarehouseDrugStock = {
  sql = "select B.Code as 编码,C.Name as 名称,C.Specification as 规格型号,B.ManufacturerID as 生产企业," ..
    "DM.Name as 生产企业名称,C.StoreUnit as 库存单位,F.Name as 剂型,P.SellPrice as 零售价格,B.Price as 单价," ..
    "CONVERT(varchar(10),B.ExpireDate,23) as 有效期,B.BatchNo as 批号,B.LicenseNo as 批准文号,B.LocationID as 库位," ..
    "B.Quantity as 库存数量,C.CodePy as 拼音编码,B.WarehouseID from (" ..
    "select WarehouseID,Code,ExpireDate,BatchNo,sum(Quantity) as Quantity,max(Price) as Price," ..
    "max(ManufacturerID) as ManufacturerID,max(LicenseNo) as LicenseNo,max(LocationID) as LocationID from (" ..
    "select M.WarehouseID,I.Code,I.ExpireDate,I.BatchNo,I.Quantity,I.Price,I.ManufacturerID,I.LicenseNo," ..
    "I.LocationID from WarehouseIn M inner join WarehouseInItem I on I.MainID=M.ID" ..
    " union all select M.WarehouseID,I.Code,I.ExpireDate,I.BatchNo,-I.Quantity,null,null,null,null" ..
    " from WarehouseOut M inner join WarehouseOutItem I on I.MainID=M.ID) L" ..
    " group by WarehouseID,Code,ExpireDate,BatchNo) B inner join BaseDrugCode C on C.Code=B.Code" ..
    " left join DictDrugForm F on F.ID=C.FormID left join DictManufacturer DM on DM.ID=B.ManufacturerID" ..
    " left join ViewCurPriceDrug P on P.DrugID=C.ID where B.Quantity>0",
  match = "WarehouseID=cast({cond2} as int) and " .. drug_text,
  order = "编码,有效期",
  top = 50,
  read = Pharmacy.Codes(Pharmacy.WarehouseOutRefund, Pharmacy.WarehouseOutInner, Pharmacy.WarehouseOutLoss),
}

-- The pharmacies' bills: the drugs a pharmacy (Condition2: "Xyf", "Zyf", "Clinic" or "Ward")
-- keeps, with its stock in retail units.
Searches.DrugstoreCode = {
  sql = "select C.Code as 编码,C.Name as 名称,C.Specification as 规格型号,DM.Name as 生产企业,F.Name as 剂型," ..
    "C.StoreUnit as 库存单位,C.SellUnit as 零售单位,isnull(S.Stock,0) as 库存数量,K.Name as 药品类别," ..
    "C.CodePy as 拼音编码,T.Store as 药房 from BaseDrugCode C inner join DictDrugKind K on K.ID=C.KindID" ..
    " cross join (select 'Xyf' as Store union all select 'Zyf' union all select 'Clinic' union all select 'Ward') T" ..
    " left join DictDrugForm F on F.ID=C.FormID left join DictManufacturer DM on DM.ID=C.ManufacturerID" ..
    " left join (select 'Xyf' as Store,Code,Stock from ViewCurDrugstoreStockXyf" ..
    " union all select 'Zyf',Code,Stock from ViewCurDrugstoreStockZyf" ..
    " union all select 'Clinic',Code,Stock from ViewCurClinicDrugstoreStock" ..
    " union all select 'Ward',Code,Stock from ViewCurWardDrugstoreStock) S on S.Store=T.Store and S.Code=C.Code" ..
    " where C.Enabled=1 and (T.Store<>'Xyf' or K.Name in ('西药','中成药')) and (T.Store<>'Zyf' or K.Name='中草药')",
  match = "药房={cond2} and " .. drug_text,
  order = "编码",
  top = 50,
  read = Pharmacy.Codes(Pharmacy.ClinicIn, Pharmacy.ClinicOut, Pharmacy.WardIn, Pharmacy.WardOut),
}
