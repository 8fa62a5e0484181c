-- The lists of imaging reports, surgery and birth certificates.

-- 影像报告模板设置
Pages.BaseImagingReportTemplate = {
  sql = "select T.ID,T.HandleSN as 模板编号,T.Name as 模板名称,K.Name as 影像类型,P.Name as 检查部位," ..
    "M.Name as 检查方法 from BaseImagingReportTemplate T left join DictImagingKind K on K.ID=T.KindID" ..
    " left join BaseImagingPart P on P.ID=T.PartID left join BaseImagingMethod M on M.ID=T.MethodID",
  order = "ID",
  read = Records.ImagingTemplate,
}

-- 影像检查报告
Pages.ImagingReport = {
  sql = "select R.ID,R.HandleSN as 报告单号,R.PatientSN as 患者编号,R.Name as 姓名,X.ListValue as 性别," ..
    "R.Age as 年龄,R.PatientKind as 患者类别,R.Office as 科室,K.Name as 影像类型,P.Name as 检查部位," ..
    "M.Name as 检查方法,CONVERT(varchar(10),R.ReportDate,23) as 日期,D.Name as 报告医生,A.Name as 审核医生" ..
    " from ImagingReport R" .. ListJoin("X", "Sex", "R.SexID") ..
    " left join DictImagingKind K on K.ID=R.KindID left join BaseImagingPart P on P.ID=R.PartID" ..
    " left join BaseImagingMethod M on M.ID=R.MethodID left join BasePersonnel D on D.ID=R.ReportDoctorID" ..
    " left join BasePersonnel A on A.ID=R.AuditDoctorID",
  order = "ID",
  read = Records.ImagingReport,
}

-- 手术登记: "未完成" and "有退费" rows are marked.
Pages.SurgeryBook = {
  sql = "select S.ID,S.HandleSN as 手术单号,S.PatientSN as 住院编号,B.Name as 姓名," ..
    "CONVERT(varchar(10),S.SurgeryDate,23) as 手术日期,S.Diagnosis as 术前诊断,D.Name as 手术医生," ..
    "A.Name as 麻醉方式,isnull(T.Amount,0) as 金额," ..
    "case when S.IsFinish=1 then '已完成' else '未完成' end as 完成状态," ..
    "case when S.IsRed=1 then '有退费' else '' end as 退费状态 from SurgeryBook S" ..
    " left join BookInpatient B on B.HandleSN=S.PatientSN left join BasePersonnel D on D.ID=S.SurgeonID" ..
    " left join DictAnaesthesia A on A.ID=S.AnaesthesiaID" ..
    " left join (select I.MainID,sum(" .. Records.LineAmount .. ") as Amount from SurgeryBookItem I" ..
    " where I.IsRed=0 group by I.MainID) T on T.MainID=S.ID",
  order = "ID",
  read = Records.Surgery,
}

-- 出生证
Pages.BirthCertificate = {
  sql = "select C.ID,C.CertificateNo as 出生证编号,C.Name as 新生儿姓名,X.ListValue as 性别," ..
    "CONVERT(varchar(16),C.BirthTime,120) as 出生时间,C.MotherName as 母亲姓名,C.FatherName as 父亲姓名," ..
    "CONVERT(varchar(10),C.IssueDate,23) as 签发日期,C.Receiver as 领证人员," ..
    "case when C.IsFinish=1 then '已完成' else '未完成' end as 完成状态 from BirthCertificate C" ..
    ListJoin("X", "Sex", "C.SexID"),
  order = "ID",
  read = Records.Birth,
}

-- 病历登记: the bed board, one row per stay with what its tile shows.
Pages.InpatientList = {
  sql = "select S.住院编号,S.病案编号,S.姓名,S.性别,S.年龄,S.床位编号,S.保险类别,S.当前科室,S.医生,S.住院病区," ..
    "S.入院日期,S.入院诊断,S.在院状态," .. Money("isnull(B.Balance,0)", "余额") .. " from " .. Inpatient.Stays ..
    " left join viewinpatientbalance B on B.InpatientSN=S.住院编号",
  order = "住院病区,床位编号,住院编号",
  read = Records.Emr,
}

-- 病历模板: templates with the class code (病历类别) and the department and person they are
-- for ("" for everybody), which the template chooser filters on.
Pages.BaseEmrTemplate = {
  sql = "select T.ID,T.HandleSN as 模板编号,T.Name as 模板名称,case T.KindID when 1 then '标准模板' " ..
    "when 2 then '科室模板' else '个人模板' end as 模板类别,K.Code as 病历类别,K.Name as 病历类别名称," ..
    "isnull(O.Name,'') as 应用科室,isnull(P.Name,'') as 应用人员,T.Memo as 备注 from BaseEmrTemplate T" ..
    " inner join DictEmrKind K on K.ID=T.EmrKindID left join BaseOffice O on O.ID=T.OfficeID" ..
    " left join BasePersonnel P on P.ID=T.PersonnelID",
  order = "病历类别,模板名称",
  read = Inpatient.Codes(Records.Emr, Records.EmrTemplate),
}
