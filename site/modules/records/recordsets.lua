-- Record sets of the surgery refund and the medical-technology report.

-- 手术退费: a stay's surgery lines (condition on 住院编号 and 项目类别, the line's kind); a refunded
-- line carries its 退费日期.
RecordSets.SurgeryFee = {
  sql = "select 0 as 选择,I.ID,SB.PatientSN as 住院编号,SB.HandleSN as 手术单号," ..
    "CONVERT(varchar(10),SB.SurgeryDate,23) as 手术日期,I.Kind as 项目类别,I.Code as 编码," .. Records.LineTexts ..
    ",I.Price as 价格,I.Quantity as 数量," .. Records.LineAmount .. " as 金额," ..
    "CONVERT(varchar(10),I.RedDate,23) as 退费日期,RP.Name as 退费人员,I.RedCause as 退费原因" ..
    " from SurgeryBookItem I inner join SurgeryBook SB on SB.ID=I.MainID" .. Records.LineJoins ..
    " left join BasePersonnel RP on RP.ID=I.RedPersonnelID",
  order = "手术日期,ID",
  read = Records.SurgeryRefund,
}

-- 医技统计: the technology charges over days (condition on 费用类别 and 日期) per item: the
-- executed technology requests of the wards and the outpatient charges, neither refunded.
RecordSets.MedicalTechnologySum = {
  source = "select B.ChargeKind as 费用类别,CONVERT(varchar(10),E.ExecDate,23) as 日期,'住院' as 来源," ..
    "B.Code as 编码,isnull(C.Name,B.Code) as 名称,B.QuantityFact as 数量,B.Price*B.QuantityFact as 金额" ..
    " from DoctorAdviceExecute E inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID" ..
    " left join BaseChargeCode C on C.Code=B.Code where E.IsRed=0 and B.IsYJ=1" ..
    " union all select I.ChargeKind,CONVERT(varchar(10),M.ChargeDate,23),'门诊',I.Code,isnull(C.Name,I.Code)," ..
    "I.Quantity,I.Price*I.Quantity from ClinicChargeItem I inner join ClinicCharge M on M.ID=I.MainID" ..
    " left join BaseChargeCode C on C.Code=I.Code where I.IsRed=0 and M.IsRed=0",
  keys = "费用类别,来源,编码,名称",
  sums = "count(*) as 人次,sum(数量) as 数量,cast(sum(金额) as decimal(18,2)) as 金额",
  order = "费用类别,来源,编码",
  read = Records.TechnologySum,
}
ServerRights.Report.MedicalTechnologySum = {read = Records.TechnologySum}

-- 病历登记: the document tree of a stay (condition "where InpatientSN=<serial>"): the classes
-- (ID the class's negated), under each its documents (the newest version: its ID and code), and
-- under a document of several versions every version, newest first. ParentID names the node a
-- row hangs under. A record whose content was never stored is left out.
local EmrDocs = "(select isnull(FirstID,ID) as FirstID,max(ID) as LastID,count(*) as Versions from EmrInpatient" ..
  " where InpatientSN={InpatientSN} and Emr is not null group by isnull(FirstID,ID)) D"
local EmrClass = " inner join DictEmrKind K on substring(K.Code,1,2)=substring(E.Code,1,2)"
RecordSets.EMRTree = {
  sql = "select -K.ID as ID,K.Code as Code,K.Name as Name,0 as ParentID,K.Code as S1,0 as S2,0 as S3,0 as S4" ..
    " from DictEmrKind K" ..
    " union all select D.LastID,E.Code,E.Name,-K.ID,K.Code,D.FirstID,0,0 from " .. EmrDocs ..
    " inner join EmrInpatient E on E.ID=D.LastID" .. EmrClass ..
    " union all select E.ID,E.Code,CONVERT(varchar(19),E.RecordTime,120)+' '+isnull(E.Author,''),D.LastID,K.Code," ..
    "D.FirstID,1,E.ID from " .. EmrDocs .. " inner join EmrInpatient E on isnull(E.FirstID,E.ID)=D.FirstID" ..
    " and E.InpatientSN={InpatientSN} and E.Emr is not null" .. EmrClass .. " where D.Versions>1",
  takes = {"InpatientSN"},
  order = "S1,S2,S3,S4 desc",
  hiding = 0,
  read = Records.Emr,
}
