-- The records of a stay. The server keeps the stay's rules whatever screen sends them: a stay
-- that is not in the ward takes no bed, transfer or prepayment; a bed holds one stay; a stay is
-- settled once, with amounts that follow from its charges and prepayments.

-- The stay of the record {id} of tbl (its InpatientSN), as it stands.
local function StayOf(tbl)
  return "(select V.* from ViewInpatient V where V.HandleSN=(select InpatientSN from " .. tbl .. " where ID={id}))"
end
-- "住院编号：<serial>已出院" while the stay is discharged.
local function Discharged(stay)
  return {"select '住院编号：'+M.HandleSN+'已出院' from " .. stay .. " M where M.IsOut=1"}
end
-- The stay does not exist.
local function Unknown(tbl)
  return {"select count(*) from " .. tbl .. " T where T.ID={id} and not exists " ..
          "(select 1 from BookInpatient B where B.HandleSN=T.InpatientSN)", "住院编号不存在"}
end
-- Another stay in the ward lies in the stay's bed.
local function BedTaken(stay)
  return {"select top 1 '床位已被占用：住院编号 '+O.HandleSN from " .. stay .. " M inner join ViewInpatient O " ..
          "on O.BedID=M.BedID and O.ID<>M.ID and O.IsOut=0 where M.IsOut=0 order by O.HandleSN"}
end
local Admission = "(select V.* from ViewInpatient V where V.ID={id})"

-- 入院登记 writes admissions (and assigns beds); transfers, prepayments and settlements read them.
Sheets.BookInpatient = {
  table = "BookInpatient",
  columns = "ID,HandleSN,PatientID,Name,BookDate,SexID,Age,Address,PostCode,Tel,Native,OfficeID," ..
    "ApplyDoctorID,DoctorID,WardOfficeID,BedID,InsuranceKindID,YbKindID,DiagnosisIn,IDCardNo," ..
    "Householder,ChangeNo,NCMSNo,YbCardNo,YbNo,YbSN,Memo,PersonnelID",
  read = Inpatient.Codes(Inpatient.Change, Inpatient.Prepay, Inpatient.Out),
  write = Inpatient.Book,
  refuse = {
    Cor = {Discharged(Admission)},
    Del = {Discharged(Admission),
           {"select count(*) from BookInpatient B where B.ID={id} and (exists (select 1 from InpatientPrepay P " ..
            "where P.InpatientSN=B.HandleSN) or exists (select 1 from ChangeInpatient C where C.InpatientSN=B.HandleSN)" ..
            " or exists (select 1 from DoctorAdviceBook A where A.InpatientSN=B.HandleSN))",
            "已有预交费、转科或医嘱，不能删除"}},
    Saved = {BedTaken(Admission)},
  },
}

Sheets.BookNight = {
  table = "BookNight",
  columns = "ID,HandleSN,OfficeID,PersonnelID,BookDate,KindID,Memo",
  write = Inpatient.Night,
}

local Transfer = StayOf("ChangeInpatient")
Sheets.ChangeInpatient = {
  table = "ChangeInpatient",
  columns = "ID,HandleSN,InpatientSN,ChangeDate,OfficeID,DoctorID,WardOfficeID,BedID,PersonnelID,Memo",
  write = Inpatient.Change,
  refuse = {
    Cor = {Discharged(Transfer)},
    Del = {Discharged(Transfer)},
    Saved = {Unknown("ChangeInpatient"), Discharged(Transfer), BedTaken(Transfer)},
  },
}

local Prepaid = StayOf("InpatientPrepay")
Sheets.InpatientPrepay = {
  table = "InpatientPrepay",
  columns = "ID,HandleSN,InpatientSN,PrepayDate,Amount,PersonnelID,Memo",
  write = Inpatient.Prepay,
  refuse = {
    Cor = {Discharged(Prepaid)},
    Del = {Discharged(Prepaid)},
    Saved = {Unknown("InpatientPrepay"), Discharged(Prepaid),
             {"select count(*) from InpatientPrepay where ID={id} and not Amount>0", "金额必须大于0"}},
  },
}

-- A settlement: the stay's charges and prepayments as the server counts them, the reduction,
-- and what follows from them (the amounts the settling screen computes). Two settlements of one
-- stay cannot both stand; a cancelled one is the settlement saved again with IsRed 1, which puts
-- the stay back in the ward (in its bed, if no one else lies there).
local Settled = StayOf("InpatientOut")
local function Positive(x) return "(case when " .. x .. ">0 then " .. x .. " else 0 end)" end
-- Amounts compare to the cent: the screen works to four places, the columns keep two.
local function Differs(a, b) return "round(" .. a .. ",2)<>round(" .. b .. ",2)" end
local Total = Positive("B.ChargeUp-O.AmountDerate")
local Due = Positive(Total .. "-B.Prepay")
Sheets.InpatientOut = {
  table = "InpatientOut",
  columns = "ID,HandleSN,InpatientSN,OutDate,AmountDerate,AmountAdd,AmountFact,AmountChange,Cash," ..
    "AmountChargeUp,AmountPrepay,PersonnelID,YbOutCauseID,Diagnosis,IsYb,IsRed,YbPrepaySn,YbRedPrepaySn," ..
    "YbChargeSn,YbRedChargeSn",
  write = Inpatient.Out,
  refuse = {
    Cor = {{"select '当前记录状态为已取消，无法完成操作' from InpatientOut where ID={id} and IsRed=1"}},
    Del = {{"select count(*) from InpatientOut where ID={id}", "出院结算不能删除，请取消出院"}},
    Saved = {
      Unknown("InpatientOut"),
      {"select '住院编号：'+O.InpatientSN+'已出院' from InpatientOut O where O.ID={id} and O.IsRed=0 and " ..
       "exists (select 1 from InpatientOut O2 where O2.InpatientSN=O.InpatientSN and O2.IsRed=0 and O2.ID<>O.ID)"},
      {"select count(*) from (select F.住院编号 from ViewYbInpatient F where F.住院编号=(select InpatientSN from " ..
       "InpatientOut where ID={id} and IsRed=0) group by F.住院编号,F.医保编码,F.医保类别,F.医保名称,F.单价,F.医保等级," ..
       "F.是否药品和非药品,F.是否医保 having F.单价<0 or sum(F.数量)<0 or sum(F.金额)<0) T",
       "费用清单中，有为负数的记录，请修正后办理出院"},
      {"select count(*) from InpatientOut O inner join viewinpatientbalance B on B.InpatientSN=O.InpatientSN " ..
       "where O.ID={id} and O.IsRed=0 and (" .. Differs("O.AmountChargeUp", "B.ChargeUp") .. " or " ..
       Differs("O.AmountPrepay", "B.Prepay") .. " or " .. Differs("O.Cash", Total) .. " or O.AmountDerate<0" ..
       " or O.AmountAdd<0 or round(O.AmountAdd,2)>round(" .. Due .. ",2) or O.AmountFact<O.AmountAdd or " ..
       Differs("O.AmountChange", "O.AmountFact-O.AmountAdd") .. ")",
       "结算金额与住院费用不符，请重新选择住院编号后结算"},
      BedTaken(Settled),
    },
  },
}
