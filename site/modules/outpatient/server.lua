-- The server's named operations and item sets of the outpatient day.
ServerRights.DirectUpdate.RegisterRed = {write = Outpatient.Register}
ServerRights.DirectUpdate.ClinicChargeRed = {write = Outpatient.Charge}
ServerRights.DirectUpdate.ClinicChargeCancel = {write = Outpatient.Charge}
ServerRights.DirectUpdate.UpdateRegiserOffice = {write = Outpatient.Recipe}
ServerRights.DirectUpdate.RecipeDrugSend = {write = Outpatient.Send}
ServerRights.DirectInsert.RecipeGH = {write = Outpatient.Recipe}
ServerRights.GetNumerals.RecipeVerNo = {read = Outpatient.Charge}
-- 门诊收费, whichever item set writes the lines: none of a cancelled or refunded bill, none of a
-- bill that has nothing to take.
local ChargeLinesRefuse = {
  Save = {{"select count(*) from ClinicCharge where ID={main} and IsRed=1", "已取消，不能修改"},
          {"select count(*) from ClinicCharge where ID={main} and IsRed=2", "已退费，不能修改"},
          {"select count(*) from ClinicCharge where ID={main} and isnull(AmountShould,0)<=0", "应收金额为0，无需收费"}},
}
for _, name in ipairs({"ClinicChargeStuff", "ClinicChargeBed", "ClinicChargeOther"}) do
  ServerRights.UpdateRs[name] = {write = Outpatient.Charge, refuse = ChargeLinesRefuse}
end
-- The sets that charge prescriptions take their drugs out of the pharmacy: never more than it holds.
local ChargedDrugs = "select I.Code as Code,sum(I.Quantity*I.Pairs) as Quantity from ClinicRecipeItem I " ..
                     "inner join ClinicRecipe R on R.ID=I.MainID where R.ChargeID={main} and R.IsCharge=1 and " ..
                     "R.IsRed=0 group by I.Code"
local RecipeChargeRefuse = {
  Save = ChargeLinesRefuse.Save,
  Saved = {{StockShort({store = OutpatientStore, available = "isnull(S.Stock,0)+D.Quantity", unit = "SellUnit",
                        lines = ChargedDrugs, stock = OutpatientStock, short = "isnull(S.Stock,0)<0"}),
            codes = "select I.Code from ClinicRecipeItem I inner join ClinicRecipe R on R.ID=I.MainID " ..
                    "where R.ChargeID={main}"}},
}
for _, name in ipairs({"ClinicCharge", "ClinicChargeRecipe", "ClinicChargeHerbRecipe"}) do
  ServerRights.UpdateRs[name] = {write = Outpatient.Charge, refuse = RecipeChargeRefuse}
end
-- ---- Prescription lines, by kind: no line of a charged (or refunded) prescription changes.
local RecipeLinesRefuse = {
  Save = {{"select count(*) from ClinicRecipe where ID={main} and IsRed=1", "已退费，不能修改"},
          {"select count(*) from ClinicRecipe where ID={main} and IsCharge=1", "已收费，不能修改"}},
}
ServerRights.UpdateRs.ClinicRecipe = {write = Outpatient.WesternRecipe, refuse = RecipeLinesRefuse}
ServerRights.UpdateRs.ClinicHerbRecipe = {write = Outpatient.HerbRecipe, refuse = RecipeLinesRefuse}
-- The printed prescription, the prescription query and the doctors' and prescription reports.
ServerRights.Report.ClinicRecipeBill = {read = Outpatient.Codes(Outpatient.Recipe, Outpatient.Send)}
ServerRights.Report.ClinicRecipeDetail = {read = Outpatient.RecipeQuery}
ServerRights.Report.ClinicHerbRecipeDetail = {read = Outpatient.RecipeQuery}
ServerRights.Report.ClinicRecipeSum = {read = Outpatient.RecipeSum}
ServerRights.Report.ClinicDoctorSum = {read = Outpatient.DoctorSum}
ServerRights.Report.ClinicDrugSum = {read = Outpatient.DrugSum}
-- The layouts of the invoice and of the charge reports.
ServerRights.Report.ClinicInvoice = {read = Outpatient.Charge}
ServerRights.Report.ClinicChargeTotal = {read = Outpatient.ChargeReport}
ServerRights.Report.ClinicChargeSum = {read = Outpatient.ChargeReport}
ServerRights.Report.ClinicRedSum = {read = Outpatient.ChargeReport}
ServerRights.Report.ClinicChargeDetail = {read = Outpatient.ChargeQuery}

-- The layouts of the registration receipt and of the visit record.
ServerRights.Report.RegisterInvoice = {read = Outpatient.Register}
ServerRights.Report.PatientRecord = {read = Outpatient.VisitRecord}
