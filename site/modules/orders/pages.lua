-- The lists of the order desks.

-- ---- The order book (长期医嘱登记, 临时医嘱登记, 医技申请).

-- Every order of a stay with its states; 父ID is the group's first order (the order itself when
-- it stands alone), what proofreading sends; 选择 is ticked on the screen.
Pages.DoctorAdviceBook = {
  sql = "select 0 as 选择,B.ID,case when B.ParentID>0 then B.ParentID else B.ID end as 父ID," ..
    "B.InpatientSN as 住院编号,case B.KindID when 1 then '长期' else '临时' end as 医嘱类别," ..
    Orders.LevelText .. " as 级别," .. Orders.StateText .. " as 医嘱状态,B.ChargeKind as 项目类别,B.Code as 编码," ..
    Orders.ItemName .. " as 名称," .. Orders.ItemSpec .. " as 规格型号," .. Orders.ItemUnit .. " as 单位," ..
    "B.Price as 价格,B.Quantity as 一次用量,XM.Name as 给药方式,XF.Name as 执行频率,B.QuantityFact as 实际用量," ..
    "B.Advice as 嘱托,B.FeeFlag as 费用标志,D.Name as 医生,B.BeginDate as 开始日期,B.EndDate as 停止日期," ..
    "B.AdviceDate as 医嘱日期,P.Name as 登记员,B.Proofreader as 校对人," .. Orders.AuditText .. " as 审核状态," ..
    "B.PersonnelEnd as 停止人,B.IsYJ from DoctorAdviceBook B" .. Orders.ItemJoins ..
    " left join BasePersonnel D on D.ID=B.DoctorID left join BasePersonnel P on P.ID=B.PersonnelID",
  order = "ID",
  read = Orders.Book,
}

-- ---- Ward dispensing and returns (医嘱摆药, 医嘱退药).

-- 医嘱摆药: the dispensing bills; the screen keeps those of its pharmacy's kinds.
Pages.DoctorAdviceDrugSend = {
  sql = "select M.ID,M.HandleSN as 摆药单号,W.Name as 住院病区,CONVERT(varchar(10),M.SendDate,23) as 日期," ..
    "M.SendKind as 摆药类别,P.Name as 摆药员,M.Memo as 备注 from DoctorAdviceDrugSend M" ..
    " left join BaseOffice W on W.ID=M.WardOfficeID left join BasePersonnel P on P.ID=M.PersonnelID",
  order = "ID",
  read = Orders.Send,
}

-- 医嘱退药: the return bills.
Pages.DoctorAdviceDrugRedSend = {
  sql = "select M.ID,M.HandleSN as 退药单号,W.Name as 住院病区,CONVERT(varchar(10),M.SendDate,23) as 日期," ..
    "P.Name as 退药员,M.Memo as 备注 from DoctorAdviceDrugRedSend M" ..
    " left join BaseOffice W on W.ID=M.WardOfficeID left join BasePersonnel P on P.ID=M.PersonnelID",
  order = "ID",
  read = Orders.Return,
}
