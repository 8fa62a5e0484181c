-- The functions that pick an inpatient stay and show its balance.
InpatientStay = {
  "160500", "160600", "160800", "170600", "170700",            -- 入院登记, 转科转床, 夜班登记, 预交费, 出院结算
  "150400", "150500", "150700", "151000", "190200", "190300", "190400",  -- orders and their execution
  "180200", "180300", "300100",                                -- 手术登记, 手术退费, 病历登记
  "101100", "101200", "101300", "160100", "160200", "160300", "170200", "170300", "170400",  -- stay reports
  "100800", "140200", "211900", "221700", "231700",            -- 用药医嘱查询
}

-- The functions of the inpatient desks.
Inpatient = {
  Book = {"160500"},                                    -- 入院登记
  Change = {"160600"},                                  -- 转科转床
  Night = {"160800"},                                   -- 夜班登记
  Prepay = {"170600"},                                  -- 住院预交费
  Out = {"170700"},                                     -- 出院结算
}

-- Every stay with what the desks show of it, under the captions the screens match: the place
-- after the latest transfer, "在院"/"已出院", and the keys a screen copies (OfficeID, ...).
Inpatient.Stays =
  "(select V.ID,V.HandleSN as 住院编号,V.PatientID as 病案编号,V.Name as 姓名,X.ListValue as 性别," ..
  "V.Age as 年龄,CONVERT(varchar(10),V.BookDate,23) as 入院日期,O.Name as 当前科室,D.Name as 医生," ..
  "W.Name as 住院病区,B.Code as 床位编号,case when V.IsOut=1 then '已出院' else '在院' end as 在院状态," ..
  "K.ListValue as 保险类别,V.DiagnosisIn as 入院诊断,CONVERT(varchar(10),V.OutDate,23) as 出院日期," ..
  "V.IsYb,V.OfficeID,V.DoctorID,V.WardOfficeID,V.BedID from ViewInpatient V" ..
  ListJoin("X", "Sex", "V.SexID") .. ListJoin("K", "InsuranceKind", "V.InsuranceKindID") ..
  " left join BaseOffice O on O.ID=V.OfficeID left join BasePersonnel D on D.ID=V.DoctorID" ..
  " left join BaseOffice W on W.ID=V.WardOfficeID left join BaseBedCode B on B.ID=V.BedID) S"

-- The code lists given, as one list.
function Inpatient.Codes(...)
  local out = {}
  for _, list in ipairs({...}) do
    for _, code in ipairs(list) do table.insert(out, code) end
  end
  return out
end
