-- Look-ups of the outpatient screens.

-- 病案编号 of a patient, found by the start of the name or by the whole number, both through an
-- index: the first 50 in the order of the name index, with no sort of every match, so a common
-- surname among a hundred thousand patients answers at once; nothing typed lists nobody. The
-- registration desk, the admission and the visit record copy the other columns.
Searches.PatientID = {
  sql = "select P.ID,P.HandleSN as 病案编号,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄," ..
    "P.Address as 地址,P.PostCode as 邮编,P.Tel as 电话,P.Native as 籍贯,P.Nation as 民族," ..
    "P.IDType as 证件类型,P.IDCardNo as 身份证号,I.ListValue as 保险类别,P.YbNo as 医保号," ..
    "P.YbCardNo as 医保卡号,P.Householder as 户主姓名,P.NCMSNo as 新农合证号,P.CardNo as 就诊卡号," ..
    "CONVERT(varchar(10),P.CardDate,23) as 办卡日期 from Patient P" ..
    ListJoin("S", "Sex", "P.SexID") .. ListJoin("I", "InsuranceKind", "P.InsuranceKindID"),
  match = "{cond1}<>'' and (姓名 like {prefix1} or 病案编号={cond1})",
  top = 50,
  read = Outpatient.PatientPick,
}
-- The register kinds with the three fees a registration takes.
Searches.RegisterKind = {
  sql = "select ID,Name as 挂号类别,FeeRegister as 挂号费,FeeCheck as 诊查费,FeeBook as 病历费" ..
    " from DictRegisterKind",
  match = "挂号类别 like {like1}",
  order = "ID",
  top = 50,
  read = Outpatient.Register,
}
-- The items a combination may hold: enabled charge items, drugs and materials by code, name or
-- pinyin initials.
Searches.FeeComboCode = {
  sql = "select Kind as 收费类别,Code as 编码,Name as 名称,Specification as 规格型号,Unit as 单位," ..
    "Form as 剂型,Price as 价格," .. EnabledText("Enabled", "启用状态") .. ",CodePy as 拼音编码" ..
    " from (" .. Outpatient.FeeItems .. ") F where Enabled=1",
  match = "编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1}",
  order = "编码",
  top = 50,
  read = Outpatient.Combos,
}
