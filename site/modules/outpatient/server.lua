-- The server's named operations and item sets of the outpatient day.
ServerRights.DirectUpdate.RegisterRed = {write = Outpatient.Register}
ServerRights.DirectUpdate.ClinicChargeRed = {write = Outpatient.Charge}
ServerRights.DirectUpdate.ClinicChargeCancel = {write = Outpatient.Charge}
ServerRights.DirectUpdate.UpdateRegiserOffice = {write = Outpatient.Recipe}
ServerRights.DirectUpdate.RecipeDrugSend = {write = Outpatient.Send}
ServerRights.DirectInsert.RecipeGH = {write = Outpatient.Recipe}
ServerRights.GetNumerals.RecipeVerNo = {read = Outpatient.Charge}
for _, name in ipairs({"ClinicCharge", "ClinicChargeRecipe", "ClinicChargeHerbRecipe", "ClinicChargeStuff",
                       "ClinicChargeBed", "ClinicChargeOther"}) do
  ServerRights.UpdateRs[name] = {write = Outpatient.Charge}
end
ServerRights.UpdateRs.ClinicRecipe = {write = Outpatient.Recipe}
ServerRights.UpdateRs.ClinicHerbRecipe = {write = Outpatient.Recipe}
-- The layouts of the registration receipt and of the visit record.
ServerRights.Report.RegisterInvoice = {read = Outpatient.Register}
ServerRights.Report.PatientRecord = {read = Outpatient.VisitRecord}
