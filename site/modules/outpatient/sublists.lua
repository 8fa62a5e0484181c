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
