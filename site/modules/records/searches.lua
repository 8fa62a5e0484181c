-- Look-ups of the imaging reports and the surgery registration.

-- The patients an imaging report is written for: the outpatient visits and the stays, with what
-- the report copies. Outpatients have no "在院状态"; a discharged stay's report is refused.
-- Range "Today" (adding) offers the visits of today and the stays in the ward.
Searches.PatientSN = {
  sql = "select R.HandleSN as 患者编号,R.Name as 姓名,X.ListValue as 性别,R.Age as 年龄,R.Address as 住址," ..
    "R.Tel as 电话,O.Name as 科室,D.Name as 医生,'' as 床位编号,'门诊患者' as 患者类别,'' as 在院状态," ..
    "CONVERT(varchar(10),R.RegisterDate,23) as 日期 from ClinicRegister R" .. ListJoin("X", "Sex", "R.SexID") ..
    " left join BaseOffice O on O.ID=R.OfficeID left join BasePersonnel D on D.ID=R.DoctorID" ..
    " union all select S.住院编号,S.姓名,S.性别,S.年龄,B.Address,B.Tel,S.当前科室,S.医生,S.床位编号,'住院患者'," ..
    "S.在院状态,S.入院日期 from " .. Inpatient.Stays .. " inner join BookInpatient B on B.ID=S.ID",
  match = "(患者编号 like {like1} or 姓名 like {like1}) and ({range}<>'Today' or 在院状态='在院' or " ..
    "日期=CONVERT(varchar(10),GETDATE(),23))",
  order = "日期 desc,患者编号 desc",
  top = 100,
  read = Records.ImagingReport,
}

-- The report templates with the type, part and method they are written for.
Searches.ImagingReportTemplate = {
  sql = "select T.HandleSN as 模板编号,T.Name as 模板名称,K.Name as 影像类型,P.Name as 检查部位,M.Name as 检查方法," ..
    "T.KindID,T.PartID,T.MethodID from BaseImagingReportTemplate T left join DictImagingKind K on K.ID=T.KindID" ..
    " left join BaseImagingPart P on P.ID=T.PartID left join BaseImagingMethod M on M.ID=T.MethodID",
  match = "模板编号 like {like1} or 模板名称 like {like1} or 影像类型 like {like1}",
  order = "模板编号",
  top = 100,
  read = Records.ImagingReport,
}

-- Surgery lines of a drug kind (Condition2): enabled drugs at their current price, whether they
-- are basic drugs and who makes them.
Searches.SurgeryDrugCode = {
  sql = "select K.Name as 类别,C.Code as 编码,C.Name as 名称,C.Specification as 规格型号,C.SellUnit as 单位," ..
    "F.Name as 剂型,isnull(P.SellPrice,99999) as 价格,case when C.IsBase=1 then '是' else '否' end as 基本药物," ..
    "MF.Name as 生产企业,C.CodePy as 拼音编码 from BaseDrugCode C inner join DictDrugKind K on K.ID=C.KindID" ..
    " left join DictDrugForm F on F.ID=C.FormID left join ViewCurPriceDrug P on P.DrugID=C.ID" ..
    " left join DictManufacturer MF on MF.ID=C.ManufacturerID where C.Enabled=1",
  match = "类别={cond2} and (编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1})",
  order = "编码",
  top = 100,
  read = Records.Surgery,
}
