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
