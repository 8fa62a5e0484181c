-- Medical records, imaging reports and surgery.
ServerRights.DirectInsert.EmrInpatient = {write = {"300100"}}    -- 病历登记: a new document
ServerRights.GetStrings.EmrInpatient = {read = {"300100"}}
ServerRights.Blob["EmrInpatient.Emr"] = {read = {"300100"}, write = {"300100"}}
ServerRights.Blob["BaseEmrTemplate.Template"] = {read = {"300100", "300200"}, write = {"300200"}}  -- 病历模板
ServerRights.GetStrings.ImagingReportTemplate = {read = {"190800"}}  -- 影像检查报告
ServerRights.UpdateRs.SurgeryBookItem = {write = {"180200"}}         -- 手术登记
ServerRights.DirectUpdate.SurgeryRefund = {write = {"180300"}}       -- 手术退费
