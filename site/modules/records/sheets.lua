-- The records of imaging reports, surgery and birth certificates. The server keeps the rules the
-- screens keep: a discharged stay takes no imaging report or surgery, and a finished record is
-- neither corrected nor deleted.

local function Finished(tbl, what)
  return {"select count(*) from " .. tbl .. " where ID={id} and IsFinish=1", "已完成，不能" .. what}
end
-- "住院编号：<serial>已出院" while the patient of the record is a discharged stay (an outpatient
-- has no stay and passes).
local function Discharged(tbl)
  return {"select '住院编号：'+V.HandleSN+'已出院' from " .. tbl .. " R inner join ViewInpatient V " ..
          "on V.HandleSN=R.PatientSN where R.ID={id} and V.IsOut=1"}
end

Sheets.BaseImagingReportTemplate = {
  table = "BaseImagingReportTemplate",
  columns = "ID,HandleSN,Name,KindID,PartID,MethodID,CheckView,Diagnosis",
  write = Records.ImagingTemplate,
}

Sheets.ImagingReport = {
  table = "ImagingReport",
  columns = "ID,HandleSN,PatientSN,PatientKind,Name,SexID,Age,Address,Tel,Office,Doctor,BedCode,KindID," ..
    "PartID,MethodID,ImagingID,ImagingNo,Distance1,Distance2,Distance3,CheckView,Diagnosis,CheckDate," ..
    "ReportDate,ReportDoctorID,AuditDoctorID,ImagingTemplateSN",
  write = Records.ImagingReport,
  refuse = {
    Cor = {Discharged("ImagingReport")},
    Del = {Discharged("ImagingReport")},
    Saved = {Discharged("ImagingReport")},
  },
}

Sheets.SurgeryBook = {
  table = "SurgeryBook",
  columns = "ID,HandleSN,PatientSN,PatientKind,SurgeryDate,Diagnosis,DiagnosisAfter,SurgeonID,Assistant1ID," ..
    "Assistant2ID,AnesthetistID,DruggistID,AnaesthesiaID,NurseCircuitID,NurseScrubID,PersonnelID," ..
    "IncisionKindID,IsFinish",
  write = Records.Surgery,
  refuse = {
    Cor = {Finished("SurgeryBook", "修改"), Discharged("SurgeryBook")},
    Del = {Finished("SurgeryBook", "删除"), Discharged("SurgeryBook")},
    Saved = {
      {"select count(*) from SurgeryBook S where S.ID={id} and not exists " ..
       "(select 1 from BookInpatient B where B.HandleSN=S.PatientSN)", "住院编号不存在"},
      Discharged("SurgeryBook"),
    },
  },
}

Sheets.BirthCertificate = {
  table = "BirthCertificate",
  columns = "ID,HandleSN,Name,SexID,BirthTime,Weeks,Weight,Height,Province,City,County,Hospital,CertificateNo," ..
    "MotherName,MotherAge,MotherCountry,MotherNation,MotherAddress,MotherIDType,MotherIDNo," ..
    "FatherName,FatherAge,FatherCountry,FatherNation,FatherAddress,FatherIDType,FatherIDNo," ..
    "DeliverPersonnelID,IssuePersonnelID,IssueHospital,IssueDate,Receiver,IsFinish",
  write = Records.Birth,
  refuse = {
    Cor = {Finished("BirthCertificate", "修改")},
    Del = {Finished("BirthCertificate", "删除")},
  },
}

-- 病历模板: the template text itself is its blob "Template".
Sheets.BaseEmrTemplate = {
  table = "BaseEmrTemplate",
  columns = "ID,HandleSN,Name,KindID,OfficeID,PersonnelID,EmrKindID,Memo",
  write = Records.EmrTemplate,
  refuse = {
    Saved = {
      {"select count(*) from BaseEmrTemplate where ID={id} and KindID in (2,3) and OfficeID is null", "请选择：应用科室"},
      {"select count(*) from BaseEmrTemplate where ID={id} and KindID=3 and PersonnelID is null", "请选择：应用人员"},
    },
  },
}
