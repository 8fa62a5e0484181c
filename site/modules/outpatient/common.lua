-- The functions of the outpatient day.
Outpatient = {
  Register = {"110500"},                                       -- 门诊挂号
  Charge = {"110600"},                                         -- 门诊收费
  -- 西药处方, 中草药处方 in 门诊医生, 门诊药房, 药房管理, 西药房管理, 中草药房管理
  Recipe = {"120100", "120200", "131100", "131200", "211000", "211100", "221000", "231000"},
  -- 西药发药, 中草药发药
  Send = {"131300", "131400", "211200", "211300", "221100", "231100"},
}

-- ---- Prescriptions and dispensing, and the doctors' and prescription reports.
-- Each kind of prescription by the functions that write it and those that dispense it.
Outpatient.WesternRecipe = {"120100", "131100", "211000", "221000"}  -- 西药处方
Outpatient.HerbRecipe = {"120200", "131200", "211100", "231000"}     -- 中草药处方
Outpatient.WesternSend = {"131300", "211200", "221100"}              -- 西药发药
Outpatient.HerbSend = {"131400", "211300", "231100"}                 -- 中草药发药
-- The reports, in every module whose function list names them.
Outpatient.RecipeQuery = {"100600", "110200", "120300", "130100", "211400", "221200", "231200"}  -- 处方查询
Outpatient.RecipeSum = {"100500", "120400"}                          -- 门诊处方统计, 处方统计
Outpatient.DoctorSum = {"100100", "110400", "120500", "200100"}      -- 门诊医生工作量统计
Outpatient.DrugSum = {"131500", "211500", "221300", "231300"}        -- 门诊药品结算

-- The code lists given, as one list.
function Outpatient.Codes(...)
  local out = {}
  for _, list in ipairs({...}) do
    for _, code in ipairs(list) do table.insert(out, code) end
  end
  return out
end

-- A prescription's states as lists and reports show them (M is the ClinicRecipe row).
RecipeState = {
  Charge = "case when M.IsRed=1 then '已退费' when M.IsCharge=1 then '已收费' else '未收费' end",
  Finish = "case when M.IsFinish=1 then '已完成' else '未完成' end",
  Send = "case when M.IsSend=1 then '已发药' else '未发药' end",
}


-- Charging (门诊收费) and its reports: the functions that read them, and what the charge lines,
-- their lists and prints share.
Outpatient.ChargeQuery = {"110100"}                      -- 收费查询
Outpatient.ChargeReport = {"100200", "110300", "200200"}  -- 门诊收费统计 (报表统计, 门诊收费, 院长查询)
-- A bill's or a line's state from its IsRed column.
function ChargeState(column)
  return "case " .. column .. " when 1 then '已取消' when 2 then '已退费' else '已收费' end"
end
-- Name, specification and unit of the charge lines of alias I: a prescription line shows its kind,
-- a material line its material (S), any other line its service item (C).
ChargeLineJoins = " left join BaseChargeCode C on C.Code=I.Code left join BaseStuffCode S on S.Code=I.Code"
ChargeLineTexts =
  "case when I.ChargeKind in ('门诊处方','门诊中草药') then I.ChargeKind when I.ChargeKind='材料费'" ..
  " then S.Name else C.Name end as 名称," ..
  "case when I.ChargeKind='材料费' then S.Specification when I.ChargeKind in ('门诊处方','门诊中草药')" ..
  " then '' else C.Specification end as 规格型号," ..
  "case when I.ChargeKind in ('门诊处方','门诊中草药') then '张' when I.ChargeKind='材料费'" ..
  " then S.SellUnit else C.SellUnit end as 单位"
-- The income kinds of the charge reports, in column order.
ChargeIncomeKinds = {"西药费", "中成药费", "中草药费", "注射费", "观察费", "诊查费", "检查费", "特殊检查费",
                     "化验费", "放射费", "治疗费", "护理费", "手术费", "麻醉费", "材料费", "其他费"}
-- Every charge line in the given states as (日期 of date_column, 收费员, 状态, 类别, 金额): a western
-- prescription line gives its drug, injection and observation fees as kinds of their own, a herbal
-- one its total as 中草药费, any other line its total under its charge kind.
function ChargeIncomeSource(date_column, states)
  local head = "select CONVERT(varchar(10)," .. date_column .. ",23) as 日期,P.Name as 收费员," ..
    ChargeState("I.IsRed") .. " as 状态,"
  local from = " from ClinicChargeItem I inner join ClinicCharge M on M.ID=I.MainID" ..
    " left join BasePersonnel P on P.ID=M.PersonnelID where I.IsRed in (" .. states .. ")"
  local parts = {
    head .. "I.ChargeKind as 类别,I.FeeTotal as 金额" .. from ..
      " and I.ChargeKind not in ('门诊处方','门诊中草药')",
    head .. "'中草药费' as 类别,I.FeeTotal as 金额" .. from .. " and I.ChargeKind='门诊中草药'",
  }
  for _, fee in ipairs({{"FeeDrugW", "西药费"}, {"FeeDrugC", "中成药费"}, {"FeeInject", "注射费"},
                        {"FeeLook", "观察费"}}) do
    table.insert(parts, head .. Q(fee[2]) .. " as 类别,I." .. fee[1] .. " as 金额" .. from ..
      " and I.ChargeKind='门诊处方'")
  end
  return table.concat(parts, " union all ")
end


-- Registration desk, patients, charge combinations and the visit record.
-- Who picks a patient by 病案编号: 门诊挂号, 入院登记, 就诊记录.
Outpatient.PatientPick = {"110500", "160500", "320200"}
Outpatient.Patients = {"320100"}      -- 患者信息
Outpatient.Combos = {"271900"}        -- 组合项目设置
Outpatient.VisitRecord = {"320200"}   -- 就诊记录
-- A visit is used once a prescription was written for it or a charge bill (not cancelled) was
-- made for it; R is the registration.
Outpatient.VisitUsed = "(exists(select 1 from ClinicRecipe UC where UC.ClinicSN=R.HandleSN) or " ..
  "exists(select 1 from ClinicCharge UB where UB.ClinicSN=R.HandleSN and UB.IsRed<>1))"
-- Every chargeable code with its kind, description, current price and state: charge items,
-- drugs and materials (a combination may hold codes of all three).
Outpatient.FeeItems =
  "select C.Code,K.Name as Kind,C.Name,C.Specification,C.SellUnit as Unit,'' as Form," ..
  "P.SellPrice as Price,C.Enabled,C.CodePy from BaseChargeCode C" ..
  " left join DictChargeKind K on K.ID=C.KindID left join ViewCurPriceCharge P on P.ChargeID=C.ID" ..
  " union all select D.Code,K.Name,D.Name,D.Specification,D.SellUnit,F.Name,P.SellPrice,D.Enabled," ..
  "D.CodePy from BaseDrugCode D left join DictDrugKind K on K.ID=D.KindID" ..
  " left join DictDrugForm F on F.ID=D.FormID left join ViewCurPriceDrug P on P.DrugID=D.ID" ..
  " union all select S.Code,'材料费',S.Name,S.Specification,S.SellUnit,'',P.SellPrice,S.Enabled," ..
  "S.CodePy from BaseStuffCode S left join ViewCurPriceStuff P on P.StuffID=S.ID"
