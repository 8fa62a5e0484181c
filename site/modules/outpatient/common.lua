-- The functions of the outpatient day.
Outpatient = {
  Register = {"110500"},                                       -- 门诊挂号
  Charge = {"110600"},                                         -- 门诊收费
  -- 西药处方, 中草药处方 in 门诊医生, 门诊药房, 药房管理, 西药房管理, 中草药房管理
  Recipe = {"120100", "120200", "131100", "131200", "211000", "211100", "221000", "231000"},
  -- 西药发药, 中草药发药
  Send = {"131300", "131400", "211200", "211300", "221100", "231100"},
}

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
