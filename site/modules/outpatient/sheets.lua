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

-- Single records of the outpatient screens. refuse: the states in which the server refuses a
-- correction or deletion, each a query on the record {id} and the message.

-- 门诊挂号: a cancellation is the "RegisterRed" operation's alone, so the sheet leaves IsRed and
-- the cancellation columns out. Registrations hold money taken: they are cancelled, never
-- deleted.
Sheets.ClinicRegister = {
  table = "ClinicRegister",
  columns = "ID,HandleSN,PatientID,Name,SexID,Age,Address,PostCode,Tel,Native,RegisterDate," ..
    "RegisterKind,OfficeID,DoctorID,AmountShould,AmountFact,AmountChange,AmountRegister,AmountCheck," ..
    "AmountBook,PersonnelID,Memo,YbKindID,IsYb",
  write = Outpatient.Register,
  refuse = {
    Cor = {{"select count(*) from ClinicRegister where ID={id} and IsRed=1", "已退号，不能修改"}},
    Del = {{"select count(*) from ClinicRegister where ID={id} and IsRed=1", "已退号，不能删除"},
           {"select count(*) from ClinicRegister where ID={id}", "挂号记录不能删除，请退号"}},
  },
}
-- 患者信息: a patient with visits or stays keeps his record.
Sheets.Patient = {
  table = "Patient",
  columns = "ID,HandleSN,Name,SexID,Age,BirthDate,Address,PostCode,Tel,Native,Nation,IDType,IDCardNo," ..
    "InsuranceKindID,YbNo,YbCardNo,Householder,NCMSNo,CardNo,CardDate,Memo",
  write = Outpatient.Patients,
  refuse = {
    Del = {{"select count(*) from ClinicRegister R inner join Patient P on P.HandleSN=R.PatientID" ..
              " where P.ID={id}", "记录已调用，无法删除"},
           {"select count(*) from BookInpatient B inner join Patient P on P.HandleSN=B.PatientID" ..
              " where P.ID={id}", "记录已调用，无法删除"}},
  },
}
-- 组合项目设置: the header of a combination (its items are the "BaseComboCharge" item set).
Sheets.BaseComboCharge = {
  table = "BaseComboCharge",
  columns = "ID,HandleSN,ComboCode,ComboName,Enabled,UseRange,Memo",
  write = Outpatient.Combos,
}
