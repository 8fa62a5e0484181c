-- What the catalogue module's pages and sheets share.

-- Code tables holding a name only: the caption of the name and the function that keeps them.
NameTables = {
  DictPersonnelType = {caption = "类别名称", code = "270300"},  -- 人员类别管理
  DictDrugKind = {caption = "类别名称", code = "270600"},       -- 药品类别
  DictDrugForm = {caption = "剂型名称", code = "270700"},       -- 药品剂型
  DictDrugStat = {caption = "统计项", code = "270800"},         -- 药品统计项
  DictStuffKind = {caption = "类别名称", code = "270900"},      -- 材料类别
  DictStuffStat = {caption = "统计项", code = "271000"},        -- 材料统计项
  DictBedKind = {caption = "类别名称", code = "271100"},        -- 床位类别
  DictBedStat = {caption = "统计项", code = "271200"},          -- 床位统计项
  DictChargeKind = {caption = "类别名称", code = "271300"},     -- 收费项目类别
  DictChargeStat = {caption = "统计项", code = "271400"},       -- 收费项目统计项
  DictNightKind = {caption = "类别名称", code = "160900"},      -- 夜班类别设置
  DictAnaesthesia = {caption = "麻醉方式", code = "180400"},    -- 麻醉方式设置
  DictIncisionKind = {caption = "术口类别", code = "180500"},   -- 术口类别设置
  DictImagingKind = {caption = "类型名称", code = "190500"},    -- 影像类型设置
}

-- Providers and manufacturers share their columns.
ContactTables = {
  DictProvider = {caption = "供应商", code = "240500"},      -- 供应商设置
  DictManufacturer = {caption = "生产企业", code = "270500"},  -- 生产企业设置
}
