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
