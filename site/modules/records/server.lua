-- Medical records, imaging reports and surgery.
ServerRights.DirectInsert.EmrInpatient = {write = {"300100"}}    -- 病历登记: a new document
ServerRights.GetStrings.EmrInpatient = {read = {"300100"}}
ServerRights.Blob["EmrInpatient.Emr"] = {read = {"300100"}, write = {"300100"}}
ServerRights.Blob["BaseEmrTemplate.Template"] = {read = {"300100", "300200"}, write = {"300200"}}  -- 病历模板
ServerRights.GetStrings.ImagingReportTemplate = {read = Records.ImagingReport}
-- Surgery lines: a refunded line is neither corrected nor deleted (the server's item writer
-- refuses it), and a discharged stay takes no lines.
ServerRights.UpdateRs.SurgeryBookItem = {
  write = Records.Surgery,
  refuse = {
    Save = {{"select '住院编号：'+V.HandleSN+'已出院' from SurgeryBook S inner join ViewInpatient V " ..
             "on V.HandleSN=S.PatientSN where S.ID={main} and V.IsOut=1"}},
  },
}
ServerRights.DirectUpdate.SurgeryRefund = {write = Records.SurgeryRefund}
-- The printed imaging report and birth certificate.
ServerRights.Report.ImagingReport = {read = Records.ImagingReport}
ServerRights.Report.BirthCertificate = {read = Records.Birth}
