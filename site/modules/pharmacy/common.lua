-- The functions of the warehouse, the pharmacies and prices, as the definitions name them.
Pharmacy = {
  -- 药库管理
  WarehouseBuy = {"240800"},          -- 采购入库
  WarehouseInInner = {"240900"},      -- 内部入库
  WarehouseOutRefund = {"241000"},    -- 退货出库
  WarehouseOutInner = {"241100"},     -- 内部出库
  WarehouseOutLoss = {"241200"},      -- 报损出库
  WarehouseCheck = {"241300"},        -- 药库盘点
  WarehouseCheckDay = {"241400"},     -- 药库日结
  -- The warehouse reports, also under 报表统计 (药库...) and 院长查询 (药库库存查询)
  WarehouseStock = {"240200", "102400", "200700"},  -- 库存查询
  WarehouseSum = {"240100", "102500"},              -- 入出库统计
  WarehouseBuyPlan = {"240300", "102200"},          -- 采购计划
  WarehouseValidity = {"240400", "102300"},         -- 有效期预警
  -- 确认药库出库 / 确认药库入库 of the outpatient pharmacies (门诊药房, 药房管理, 西药房管理,
  -- 中草药房管理) and of the ward pharmacy
  ClinicConfirmOut = {"130400", "210100", "220100", "230100"},
  ClinicConfirmIn = {"130500", "210200", "220200", "230200"},
  WardConfirmOut = {"140500"},
  WardConfirmIn = {"140600"},
  -- 药房内部入库, 药房内部出库 and 药房报损出库, 药房盘点, 药房日结
  ClinicIn = {"130600", "210300", "220300", "230300"},
  ClinicOut = {"130700", "130800", "210400", "210500", "220400", "220500", "230400", "230500"},
  ClinicCheck = {"130900", "210600", "220600", "230600"},
  ClinicCheckDay = {"131000", "210700", "220700", "230700"},
  WardIn = {"141000"},
  WardOut = {"141100", "141200"},
  WardCheck = {"141300"},
  WardCheckDay = {"141400"},
  -- 库存查询 / 药房库存查询 and 入出库统计 / 药房入出库统计 of the pharmacies, and the same
  -- reports under 报表统计 and 院长查询
  ClinicStock = {"130300", "210800", "220800", "230800", "100300"},
  ClinicSum = {"130200", "210900", "220900", "230900", "100400"},
  WardStock = {"140400", "101600"},
  WardSum = {"140300", "101700"},
  -- 价格管理
  PriceDrug = {"250100"},
  PriceStuff = {"250200"},
  PriceBed = {"250300"},
  PriceCharge = {"250400"},
}

-- The states the lists show and colour (M is the document).
PharmacyState = {
  Confirm = "case when M.IsDrugstoreConfirm=1 then '已确认' else '未确认' end",
  Settle = "case when M.IsCheck=1 then '已结算' else '未结算' end",
  Finish = "case when M.IsFinish=1 then '已完成' else '未完成' end",
}

-- The drug columns of a line (alias C is BaseDrugCode): what the bills, stocktakes and prints
-- show of a code.
PharmacyDrugJoins = " left join BaseDrugCode C on C.Code=I.Code left join DictDrugForm F on F.ID=C.FormID" ..
  " left join DictManufacturer DM on DM.ID=C.ManufacturerID"
PharmacyDrugColumns = "C.Name as 名称,C.Specification as 规格型号,DM.Name as 生产企业,F.Name as 剂型"

-- The code lists given, as one list.
function Pharmacy.Codes(...)
  local out = {}
  for _, list in ipairs({...}) do
    for _, code in ipairs(list) do table.insert(out, code) end
  end
  return out
end
