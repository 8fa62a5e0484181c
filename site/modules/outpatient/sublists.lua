-- ---- The lines of a prescription, for writing (western, herbal) and for dispensing.
local RecipeItems = "select I.ID,I.MainID,I.Code as 编码,C.Name as 名称,C.Specification as 规格," ..
  "C.SellUnit as 单位,I.Price as 价格,I.Quantity as 数量,I.Pairs as 副数,I.Stock as 库存," ..
  "I.FeeLook as 观察费,I.FeeInject as 注射费,I.Usage as 用法,I.Dosage as 用量 from ClinicRecipeItem I" ..
  " left join BaseDrugCode C on C.Code=I.Code where I.MainID={main} order by I.ID"
Sublists.ClinicRecipe = {sql = RecipeItems, hiding = 2,
                         read = Outpatient.Codes(Outpatient.WesternRecipe, Outpatient.WesternSend)}
Sublists.ClinicHerbRecipe = {sql = RecipeItems, hiding = 2,
                             read = Outpatient.Codes(Outpatient.HerbRecipe, Outpatient.HerbSend)}

-- 门诊收费: the lines of a bill ("GetSublist"), written back through the server's "UpdateRs"
-- "ClinicCharge" under the same names.
Sublists.ClinicCharge = {
  sql = "select I.ID,I.MainID,I.ChargeKind as 收费类别,I.Code as 编码," .. ChargeLineTexts .. "," ..
    "I.Price as 价格,I.Quantity as 数量,I.FeeTotal as 总额,I.FeeDrugW as 西药费,I.FeeDrugC as 中成药费," ..
    "I.FeeInject as 注射费,I.FeeLook as 观察费,I.BillSN as 单据编号," .. ChargeState("I.IsRed") ..
    " as 状态,CONVERT(varchar(10),I.RedDate,23) as 退费日期,P.Name as 经手人,I.RedCause as 退费原因" ..
    " from ClinicChargeItem I" .. ChargeLineJoins .. " left join BasePersonnel P on P.ID=I.RedPersonnelID" ..
    " where I.MainID={main} order by I.ID",
  hiding = 2,
  read = Outpatient.Charge,
}

-- Item lines of the outpatient bills.

-- 组合项目设置: the items of a combination, described by the code tables ("停用" once the item
-- was disabled). ID and MainID stay hidden.
Sublists.BaseComboCharge = {
  sql = "select I.ID,I.MainID,F.Kind as 收费类别,I.Code as 编码,F.Name as 名称,F.Specification as 规格型号," ..
    "F.Unit as 单位,F.Form as 剂型,F.Price as 价格,I.Quantity as 数量," ..
    "case when F.Enabled=1 then '启用' else '停用' end as 启用状态" ..
    " from BaseComboChargeItem I left join (" .. Outpatient.FeeItems .. ") F on F.Code=I.Code" ..
    " where I.MainID={main} order by I.ID",
  hiding = 2,
  read = Outpatient.Combos,
}
