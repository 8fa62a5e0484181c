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

-- 门诊收费: the bill's header. A bill is taken once and never corrected or deleted; its state
-- changes only through the cancel and refund operations, so IsRed is not a column of the sheet.
Sheets.ClinicCharge = {
  table = "ClinicCharge",
  columns = "ID,HandleSN,ClinicSN,ChargeDate,OfficeID,DoctorID,PersonnelID,AmountShould,AmountFact," ..
    "AmountChange,Cash,Memo,IsYb",
  write = Outpatient.Charge,
  refuse = {
    Cor = {{"select count(*) from ClinicCharge where ID={id} and IsRed not in (1,2)", "已收费，不能修改"},
           {"select count(*) from ClinicCharge where ID={id} and IsRed=1", "已取消，不能修改"},
           {"select count(*) from ClinicCharge where ID={id} and IsRed=2", "已退费，不能修改"}},
    Del = {{"select count(*) from ClinicCharge where ID={id} and IsRed not in (1,2)", "已收费，不能删除"},
           {"select count(*) from ClinicCharge where ID={id} and IsRed=1", "已取消，不能删除"},
           {"select count(*) from ClinicCharge where ID={id} and IsRed=2", "已退费，不能删除"}},
  },
}
