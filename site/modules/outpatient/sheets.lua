-- ---- Prescriptions: written by the prescribing functions, read by the dispensing ones. A
-- charged (or refunded) prescription is no longer corrected, a finished one no longer deleted.
Sheets.ClinicRecipe = {
  table = "ClinicRecipe",
  columns = "ID,HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,DoctorID,PersonnelID,Diagnosis,Pairs,Memo," ..
    "IsFinish,VerNo,IsSend,SenderID",
  read = Outpatient.Codes(Outpatient.WesternSend, Outpatient.HerbSend),
  write = Outpatient.Codes(Outpatient.WesternRecipe, Outpatient.HerbRecipe),
  refuse = {
    Cor = {{"select count(*) from ClinicRecipe where ID={id} and IsRed=1", "已退费，不能修改"},
           {"select count(*) from ClinicRecipe where ID={id} and IsCharge=1", "已收费，不能修改"}},
    Del = {{"select count(*) from ClinicRecipe where ID={id} and IsFinish=1", "已完成，不能删除"}},
  },
}
