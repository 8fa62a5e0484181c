-- Record sets of the inpatient reports: the arrears list, a stay's fee lists, the discharge
-- statistics and the inpatient cashiers' statistics. Amounts are money with two decimals.

local function Report(name, def) AddReport(RecordSets, name, def) end

-- What a discharge settlement refunds: the prepayment beyond what was settled.
local Refund = "case when O.AmountPrepay>O.Cash then O.AmountPrepay-O.Cash else 0 end"

-- ---- 催欠费用: the stays in the wards with their prepayment, charges and balance; the screen
-- keeps those at or below its limit (a number: a quoted one would compare as text on SQLite).
Report("InpatientAccount", {
  sql = "select S.住院编号,S.姓名,S.性别,S.年龄,S.当前科室 as 科室,S.医生,S.住院病区,S.床位编号,S.入院日期," ..
    Money("B.Prepay", "住院预交") .. "," .. Money("B.ChargeUp", "记账总计") .. "," .. Money("B.Balance", "余额") ..
    " from " .. Inpatient.Stays .. " inner join viewinpatientbalance B on B.InpatientSN=S.住院编号" ..
    " where S.在院状态='在院'",
  order = "住院病区,床位编号,住院编号",
  read = {"100900", "160700"},  -- 催欠费用 (报表统计, 住院管理)
})

-- ---- A stay's fee list: what it was charged, one line per item, price and day. The client's
-- condition picks the stay (住院编号) and, for the one-day list, the days (日期).
local FeeLines = "select F.InpatientSN as 住院编号,CONVERT(varchar(10),F.FeeDate,23) as 日期,F.ChargeKind as 项目类别," ..
    "F.Code as 编码,coalesce(D.Name,M.Name,C.Name,'') as 名称," ..
    "coalesce(D.Specification,M.Specification,C.Specification,'') as 规格," ..
    "coalesce(D.SellUnit,M.SellUnit,C.SellUnit,'') as 单位,F.Price as 单价,F.Quantity as 数量,F.Amount as 金额" ..
    " from ViewInpatientFee F" ..
    " left join BaseDrugCode D on D.Code=F.Code and F.ChargeKind in ('西药','中成药','中草药')" ..
    " left join BaseStuffCode M on M.Code=F.Code and F.ChargeKind='材料费'" ..
    " left join BaseChargeCode C on C.Code=F.Code and F.ChargeKind not in ('西药','中成药','中草药','材料费')"
local function FeeList(read)
  return {source = FeeLines, keys = "日期,项目类别,编码,名称,规格,单位,单价",
          sums = "sum(数量) as 数量," .. Money("sum(金额)", "金额"), order = "日期,项目类别,编码", read = read}
end
Report("InpatientChargeSum", FeeList({"101200", "160200", "170300"}))  -- 费用清单
Report("InpatientDaySum", FeeList({"101100", "160100", "170400"}))     -- 一日清单

-- ---- 出院统计: every settled discharge (a cancelled settlement is none) with the days the
-- stay lasted and its amounts; the condition is on 出院日期.
Report("InpatientOutSumDays", {
  sql = "select O.HandleSN as 出院单号,O.InpatientSN as 住院编号,V.Name as 姓名,X.ListValue as 性别,V.Age as 年龄," ..
    "F.Name as 科室,W.Name as 住院病区,CONVERT(varchar(10),V.BookDate,23) as 入院日期," ..
    "CONVERT(varchar(10),O.OutDate,23) as 出院日期,datediff(day,V.BookDate,O.OutDate) as 住院天数," ..
    Money("O.AmountChargeUp", "记账总计") .. "," .. Money("O.AmountDerate", "减免金额") .. "," ..
    Money("O.Cash", "费用合计") .. "," .. Money("O.AmountPrepay", "住院预交") .. "," ..
    Money("O.AmountAdd", "出院补交") .. "," .. Money(Refund, "出院退回") .. ",P.Name as 结算员" ..
    " from InpatientOut O inner join ViewInpatient V on V.HandleSN=O.InpatientSN" ..
    ListJoin("X", "Sex", "V.SexID") ..
    " left join BaseOffice F on F.ID=V.OfficeID left join BaseOffice W on W.ID=V.WardOfficeID" ..
    " left join BasePersonnel P on P.ID=O.PersonnelID where O.IsRed=0",
  order = "出院日期,出院单号",
  read = {"201500"},  -- 出院统计 (院长查询)
})

-- ---- 住院收费统计: what each inpatient cashier took over the days (日期): the prepayments and
-- the discharge settlements, cancelled ones left out; 实收合计 is the cash that stayed.
Report("WardChargeSum", {
  source = "select CONVERT(varchar(10),M.PrepayDate,23) as 日期,P.Name as 收费员,1 as 预交笔数,M.Amount as 预交金额," ..
    "0 as 结算笔数,0 as 费用合计,0 as 减免金额,0 as 出院补交,0 as 出院退回" ..
    " from InpatientPrepay M left join BasePersonnel P on P.ID=M.PersonnelID where M.IsRed=0" ..
    " union all select CONVERT(varchar(10),O.OutDate,23),P.Name,0,0,1,O.Cash,O.AmountDerate,O.AmountAdd," ..
    Refund .. " from InpatientOut O left join BasePersonnel P on P.ID=O.PersonnelID where O.IsRed=0",
  keys = "收费员",
  sums = "sum(预交笔数) as 预交笔数," .. Money("sum(预交金额)", "预交金额") .. ",sum(结算笔数) as 结算笔数," ..
    Money("sum(费用合计)", "费用合计") .. "," .. Money("sum(减免金额)", "减免金额") .. "," ..
    Money("sum(出院补交)", "出院补交") .. "," .. Money("sum(出院退回)", "出院退回") .. "," ..
    Money("sum(预交金额+出院补交-出院退回)", "实收合计"),
  order = "收费员",
  read = {"101400", "170500", "200300"},  -- 住院收费统计 (报表统计, 住院收费, 院长查询)
})
