-- Patients, searched by name at the registration desks.
Pages.Patient = {
  sql = "select P.ID,P.HandleSN,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄,P.BirthDate as 出生日期," ..
    "P.Address as 地址,P.Tel as 电话,P.Nation as 民族,P.IDCardNo as 身份证号,P.YbNo as 医保号," ..
    "P.Memo as 备注 from Patient P" .. ListJoin("S", "Sex", "P.SexID"),
  order = "ID",
  read = {"320100"},  -- 患者信息
}
