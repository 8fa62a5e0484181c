-- ---- What a stay is charged, by fee kind, for the settlement screen's "记账费用" list and its
-- invoice (condition "where 住院编号=" + the serial; the grid numbers the rows). The kinds with a
-- box of their own on the invoice are marked IsInInvoice; the invoice sums the others into "其他费".
local FeeKind = "case F.ChargeKind when '西药' then '西药费' when '中成药' then '中成药费' " ..
  "when '中草药' then '中草药费' when '普通床位' then '床位费' when '双人间' then '床位费' " ..
  "when '单人间' then '床位费' when '婴儿床位' then '婴儿床位费' else F.ChargeKind end"
local InvoiceBoxes = "'床位费','西药费','中成药费','中草药费','诊查费','检查费','化验费','放射费','治疗费'," ..
  "'护理费','手术费','材料费'"
RecordSets.InpatientOutDetail = {
  sql = "select F.InpatientSN as 住院编号," .. FeeKind .. " as 费用类别,round(sum(F.Amount),2) as 记账金额," ..
    "count(*) as 记账笔数,case when " .. FeeKind .. " in (" .. InvoiceBoxes .. ") then 1 else 0 end as IsInInvoice " ..
    "from ViewInpatientFee F group by F.InpatientSN," .. FeeKind,
  order = "IsInInvoice desc,费用类别",
  read = Inpatient.Out,
}
