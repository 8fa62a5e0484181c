-- Record sets of the order desks: the day's orders to execute, the drug orders to audit, the
-- executions to refund, the ward's drugs to dispense by kind and the refunded ones to take back.

-- An order line with what the desks show of it. 父ID is the group an order belongs to (its own
-- ID for a parent or a single order), which every operation on an ID list covers whole.
local Order =
  "A.ID,case when isnull(A.ParentID,0)=0 then A.ID else A.ParentID end as 父ID,A.InpatientSN as 住院编号," ..
  "V.Name as 姓名,BC.Code as 床位编号," ..
  "case when A.KindID=1 then '长期' else '临时' end as 医嘱类别," ..
  "case when A.IsParent=1 then '父' when isnull(A.ParentID,0)<>0 then '子' else '' end as 级别," ..
  "A.ChargeKind as 项目类别,A.Code as 编码,coalesce(D.Name,M.Name,C.Name,A.ChargeKind) as 名称," ..
  "coalesce(D.Specification,M.Specification,C.Specification,'') as 规格," ..
  "coalesce(D.SellUnit,M.SellUnit,C.SellUnit,'') as 单位,A.Price as 价格,A.Quantity as 一次用量," ..
  "A.QuantityFact as 实际用量,AM.Name as 给药方式,EF.Name as 执行频率,A.BeginDate as 开始日期," ..
  "A.EndDate as 结束日期,A.Advice as 嘱托,R.Name as 登记员,DR.Name as 医生," ..
  "case A.State when 0 then '未校对' when 3 then '已停止' else '已校对' end as 医嘱状态,A.IsYJ"
local OrderJoins =
  " inner join ViewInpatient V on V.HandleSN=A.InpatientSN left join BaseBedCode BC on BC.ID=V.BedID" ..
  " left join BaseDrugCode D on D.Code=A.Code and A.ChargeKind in ('西药','中成药','中草药')" ..
  " left join BaseStuffCode M on M.Code=A.Code and A.ChargeKind='材料费'" ..
  " left join BaseChargeCode C on C.Code=A.Code and A.ChargeKind not in ('西药','中成药','中草药','材料费')" ..
  " left join DictAdministrationMethod AM on AM.ID=A.AdministrationMethodID" ..
  " left join DictExecuteFreq EF on EF.ID=A.ExecuteFreqID" ..
  " left join BasePersonnel R on R.ID=A.PersonnelID left join BasePersonnel DR on DR.ID=A.DoctorID"

-- ---- 医嘱执行, 医技执行: the proofread orders of the day ({date}), those in force ticked by the
-- screen, those ended drawn apart, those executed that day with their execution.
RecordSets.DAExec = {
  sql = "select 0 as 选择," .. Order .. "," ..
    "case when E.ID is null then '未执行' else '已执行' end as 执行状态," ..
    "case when A.State=3 then '已停止' else '未停止' end as 停止状态,E.ExecDate as 执行日期,X.Name as 执行人" ..
    " from DoctorAdviceBook A" .. OrderJoins ..
    " left join DoctorAdviceExecute E on E.DoctorAdviceID=A.ID and E.ExecDate={date}" ..
    " left join BasePersonnel X on X.ID=E.ExecuterID" ..
    " where A.State>0 and A.BeginDate<={date} and (A.EndDate='' or A.EndDate>={date} or E.ID is not null)",
  order = "父ID,ID",
  read = Orders.Exec,
}

-- ---- 用药医嘱审核: the proofread drug orders by ward (住院病区 is the ward's key) and entry day.
RecordSets.DoctorAdviceDrugAudit = {
  sql = "select 0 as 选择,A.ID as 医嘱ID," .. Order .. ",V.WardOfficeID as 住院病区,W.Name as 病区名称," ..
    "A.AdviceDate as 医嘱登记日期," ..
    "case A.IsAudit when 0 then '未审核' when 1 then '通过' else '未通过' end as 审核状态," ..
    "A.AuditDate as 审核日期,AU.Name as 审核人,A.AuditMemo as 审核说明" ..
    " from DoctorAdviceBook A" .. OrderJoins ..
    " left join BaseOffice W on W.ID=V.WardOfficeID left join BasePersonnel AU on AU.ID=A.AuditorID" ..
    " where A.State>0 and A.ChargeKind in ('西药','中成药','中草药')",
  order = "住院编号,父ID,医嘱ID",
  read = Orders.Audit,
}

-- ---- 医嘱退费, 医技退费: a stay's executions; refunded ones carry their refund.
RecordSets.DoctorAdviceExecuteRefund = {
  sql = "select 0 as 选择,E.ID,A.ID as 医嘱ID,A.InpatientSN as 住院编号,E.ExecDate as 执行日期,A.ChargeKind as 项目类别," ..
    "A.Code as 编码,coalesce(D.Name,M.Name,C.Name,A.ChargeKind) as 名称," ..
    "coalesce(D.Specification,M.Specification,C.Specification,'') as 规格," ..
    "coalesce(D.SellUnit,M.SellUnit,C.SellUnit,'') as 单位,A.Price as 价格,A.QuantityFact as 数量," ..
    "cast(round(A.Price*A.QuantityFact,2) as decimal(18,2)) as 金额,X.Name as 执行人," ..
    "case when E.IsSend=1 then '已摆药' else '未摆药' end as 摆药状态," ..
    "E.RedDate as 退费日期,RP.Name as 退费人,E.RedCause as 退费原因,A.IsYJ" ..
    " from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" .. OrderJoins ..
    " left join BasePersonnel X on X.ID=E.ExecuterID left join BasePersonnel RP on RP.ID=E.RedPersonnelID",
  order = "执行日期,ID",
  read = Orders.Refund,
}

-- ---- 医嘱摆药: the executed drug lines of audited orders, not refunded, by the dispensing kind of
-- their route; 住院病区 is the ward's name, 摆药ID the bill that took them.
local function SendLines(kind)
  return "select E.DoctorAdviceID as 医嘱ID,E.ID as 执行ID,W.Name as 住院病区,E.ExecDate as 执行日期," ..
    "case when E.IsSend=1 then '已摆药' else '未摆药' end as 摆药状态,E.SendID as 摆药ID," ..
    "BC.Code as 床位编号,A.InpatientSN as 住院编号,V.Name as 姓名,A.ChargeKind as 药品类别,A.Code as 编码," ..
    "D.Name as 名称,D.Specification as 规格,D.SellUnit as 单位,A.Quantity as 一次用量,A.QuantityFact as 数量," ..
    "AM.Name as 给药方式,EF.Name as 执行频率,AM.SendKind as 摆药类别" ..
    " from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" .. OrderJoins ..
    " left join BaseOffice W on W.ID=V.WardOfficeID" ..
    " where E.IsRed=0 and A.IsAudit=1 and A.ChargeKind in ('西药','中成药','中草药') and AM.SendKind=" .. Q(kind)
end
local DrugKeys = "编码,名称,规格,单位"
for name, kind in pairs({PO = "口服", Other = "非口服", IVD = "输液", Herb = "中草药"}) do
  RecordSets["DoctorAdviceDrugSend" .. name] = {sql = SendLines(kind), order = "床位编号,住院编号,医嘱ID", read = Orders.Send}
end
-- The printed summaries: one line per drug of the lines the condition picks.
RecordSets.DoctorAdviceDrugSendDetailIVDSum = {source = SendLines("输液"), keys = DrugKeys,
  sums = "sum(数量) as 数量,count(*) as 次数", order = "编码", read = Orders.Send}
RecordSets.DoctorAdviceDrugSendOtherSum = {source = SendLines("非口服"), keys = DrugKeys,
  sums = "sum(数量) as 数量,count(*) as 次数", order = "编码", read = Orders.Send}

-- ---- 医嘱退药: the refunded executions whose drugs were dispensed; 日期 is the refund's day.
local ReturnLines = "select E.DoctorAdviceID as 医嘱ID,E.ID as 执行ID,W.Name as 住院病区,E.RedDate as 日期," ..
  "A.ChargeKind as 药品类别,case when E.IsRedSend=1 then '已退药' else '未退药' end as 退药状态," ..
  "E.RedSendID as 退药ID,BC.Code as 床位编号,A.InpatientSN as 住院编号,V.Name as 姓名,A.Code as 编码," ..
  "D.Name as 名称,D.Specification as 规格,D.SellUnit as 单位,A.QuantityFact as 数量,E.ExecDate as 执行日期," ..
  "E.RedCause as 退费原因" ..
  " from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" .. OrderJoins ..
  " left join BaseOffice W on W.ID=V.WardOfficeID" ..
  " where E.IsRed=1 and E.IsSend=1 and A.ChargeKind in ('西药','中成药','中草药')"
RecordSets.DoctorAdviceDrugRedSend = {sql = ReturnLines, order = "床位编号,住院编号,医嘱ID", read = Orders.Return}
RecordSets.DoctorAdviceDrugRedSendSum = {source = ReturnLines, keys = DrugKeys, sums = "sum(数量) as 数量",
  order = "编码", read = Orders.Return}


-- ---- The order reports. Amounts are money with two decimals.
local function Report(name, def) AddReport(RecordSets, name, def) end

-- The functions of each report, in every module whose function list names it.
local DrugViewRights = {"100800", "140200", "211900", "221700", "231700"}   -- 用药医嘱查询
local DrugStuffRights = {"100700", "140100", "212000", "221800", "231800"}  -- 住院药品结算
local NurseRights = {"101900", "150300", "200400"}                          -- 护士工作量统计

-- The executions that stand (not refunded), with their order (A), stay (V), ward (W),
-- department (F), doctor (DR) and executer (X), and what each charged.
local function Executed(joins, where)
  return " from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" .. OrderJoins ..
    " left join BaseOffice W on W.ID=V.WardOfficeID left join BaseOffice F on F.ID=V.OfficeID" ..
    " left join BasePersonnel X on X.ID=E.ExecuterID" .. (joins or "") .. " where E.IsRed=0" .. (where or "")
end
local Charged = "A.Price*A.QuantityFact"

-- ---- 住院药品结算: the drugs and materials the wards used, per ward and kind; the condition
-- picks 住院病区, 类别 (the drug kind; materials are "材料") and the days (日期).
Report("WardDrugStuffSum", {
  source = "select W.Name as 住院病区,coalesce(K.Name,'材料') as 类别,E.ExecDate as 日期,A.Code as 编码," ..
    "coalesce(D.Name,M.Name) as 名称,coalesce(D.Specification,M.Specification) as 规格," ..
    "coalesce(D.SellUnit,M.SellUnit) as 单位,A.QuantityFact as 数量," .. Charged .. " as 金额" ..
    Executed(" left join DictDrugKind K on K.ID=D.KindID",
      " and (A.ChargeKind in " .. Orders.Drugs .. " or A.ChargeKind='材料费')"),
  keys = "住院病区,类别,编码,名称,规格,单位",
  sums = "sum(数量) as 数量," .. Money("sum(金额)", "金额"),
  order = "住院病区,类别,编码",
  read = DrugStuffRights,
})

-- ---- 用药医嘱查询: a stay's drug orders (condition on 类别, 住院编号 and 日期, the day the order
-- starts) with how much of each was given so far.
Report("DoctorAdviceDrugView", {
  sql = "select " .. Order .. ",A.ChargeKind as 类别,A.BeginDate as 日期," ..
    "case A.IsAudit when 0 then '未审核' when 1 then '通过' else '未通过' end as 审核状态," ..
    "isnull(G.Times,0) as 执行次数,isnull(G.Quantity,0) as 执行数量," .. Money("isnull(G.Amount,0)", "金额") ..
    " from DoctorAdviceBook A" .. OrderJoins ..
    " left join (select DoctorAdviceID,count(*) as Times,sum(B.QuantityFact) as Quantity," ..
    "sum(B.Price*B.QuantityFact) as Amount from DoctorAdviceExecute X inner join DoctorAdviceBook B" ..
    " on B.ID=X.DoctorAdviceID where X.IsRed=0 group by DoctorAdviceID) G on G.DoctorAdviceID=A.ID" ..
    " where A.ChargeKind in " .. Orders.Drugs,
  order = "日期,父ID,ID",
  read = DrugViewRights,
})

-- ---- 执行单打印: the orders in force on the day (ParamDate, also 执行日期) in the wards, each under
-- its sheet kind: its route's, else "护理" for nursing and "治疗" for the rest.
local ExecBill = "select {date} as 执行日期," ..
  "case when isnull(AM.ExecBillKind,'')<>'' then AM.ExecBillKind when A.ChargeKind='护理费' then '护理'" ..
  " else '治疗' end as 执行单类别,W.Name as 住院病区," .. Order .. ",EF.RateDay as 每日次数" ..
  " from DoctorAdviceBook A" .. OrderJoins .. " left join BaseOffice W on W.ID=V.WardOfficeID" ..
  " where A.State>0 and V.IsOut=0 and A.BeginDate<={date} and (A.EndDate='' or A.EndDate>={date})"
Report("DoctorAdviceExecBill", {sql = ExecBill, order = "床位编号,父ID,ID", read = Orders.ExecBill})
Report("DoctorAdviceExecBillCard", {sql = ExecBill, order = "床位编号,父ID,ID", read = Orders.ExecBill})
-- The infusion and injection sheets print the same rows on layouts of their own.
ServerRights.Report.DoctorAdviceExecBillIVD = {read = Orders.ExecBill}
ServerRights.Report.DoctorAdviceExecBillInject = {read = Orders.ExecBill}

-- ---- 科室工作量统计 and 护士工作量统计: the executions over the days (执行日期) by department, and
-- by ward and the nurse who executed them.
local Workload = "select F.Name as 科室,W.Name as 住院病区,X.Name as 执行人,E.ExecDate as 执行日期," ..
  "A.InpatientSN as 住院编号," .. Charged .. " as 金额" .. Executed()
local WorkSums = "count(distinct 住院编号) as 患者人数,count(*) as 执行次数," .. Money("sum(金额)", "金额")
Report("OfficeLoadSum", {source = Workload, keys = "科室", sums = WorkSums, order = "科室", read = {"150200"}})
Report("NurseLoadSum", {source = Workload, keys = "住院病区,执行人", sums = WorkSums, order = "住院病区,执行人",
  read = NurseRights})

-- ---- 用药统计, 药品排名, 医生用药排名: the drugs given, charged prescriptions of the clinic and
-- executed orders of the wards alike, with the doctor who prescribed them; 用药日期 is the day.
local DrugUse =
  "select '门诊' as 来源,CONVERT(varchar(10),M.RecipeDate,23) as 用药日期,K.Name as 类别,I.Code as 编码," ..
  "C.Name as 名称,C.Specification as 规格,C.SellUnit as 单位,isnull(C.StatItem,'') as 药品统计项," ..
  "P.Name as 医生,O.Name as 科室,I.Quantity*I.Pairs as 数量,I.Price*I.Quantity*I.Pairs as 金额" ..
  " from ClinicRecipe M inner join ClinicRecipeItem I on I.MainID=M.ID" ..
  " inner join BaseDrugCode C on C.Code=I.Code inner join DictDrugKind K on K.ID=C.KindID" ..
  " left join BasePersonnel P on P.ID=M.DoctorID left join BaseOffice O on O.ID=M.OfficeID" ..
  " where M.IsCharge=1 and M.IsRed=0" ..
  " union all select '住院',E.ExecDate,K.Name,A.Code,C.Name,C.Specification,C.SellUnit,isnull(C.StatItem,'')," ..
  "P.Name,O.Name,A.QuantityFact,A.Price*A.QuantityFact" ..
  " from DoctorAdviceExecute E inner join DoctorAdviceBook A on A.ID=E.DoctorAdviceID" ..
  " inner join BaseDrugCode C on C.Code=A.Code inner join DictDrugKind K on K.ID=C.KindID" ..
  " inner join ViewInpatient V on V.HandleSN=A.InpatientSN" ..
  " left join BasePersonnel P on P.ID=A.DoctorID left join BaseOffice O on O.ID=V.OfficeID" ..
  " where E.IsRed=0 and A.ChargeKind in " .. Orders.Drugs
local Drug = "编码,名称,规格,单位"
local UseSums = "sum(数量) as 数量," .. Money("sum(金额)", "金额")
-- 用药统计 over the days (日期).
Report("UseDrugSum", {
  source = "select U.*,U.用药日期 as 日期 from (" .. DrugUse .. ") U",
  keys = "类别," .. Drug,
  sums = "sum(case when 来源='门诊' then 数量 else 0 end) as 门诊数量," ..
    "sum(case when 来源='住院' then 数量 else 0 end) as 住院数量," .. UseSums,
  order = "类别,编码",
  read = {"200800"},
})
-- 药品排名: the drugs by amount (ParamTop of them), and for each the doctors who prescribed it by
-- amount (细项排名); the screen keeps as many doctors per drug as it is asked for.
Report("UseDrugRankMaster", {source = DrugUse, keys = Drug, sums = UseSums,
  rank = {column = "排名", by = "金额 desc,编码"}, order = "排名", read = {"200900"}})
Report("UseDrugRankDetail", {source = DrugUse, keys = "编码,医生,科室",
  sums = "sum(数量) as 细项用量," .. Money("sum(金额)", "细项金额"),
  rank = {column = "细项排名", by = "细项金额 desc,医生", within = "编码"}, order = "编码,细项排名", read = {"200900"}})
ServerRights.Report.UseDrugRank = {read = {"200900"}}
-- 医生用药排名: the doctors by the amount of the drugs the condition picks (编码, 名称).
Report("UseDrugRankDoctor", {source = DrugUse, keys = "医生,科室", sums = "count(distinct 编码) as 药品种数," .. UseSums,
  rank = {column = "排名", by = "金额 desc,医生"}, order = "排名", read = {"201000"}})
