-- The lines of the order entry: the order corrected with the rest of its group (none for a new
-- entry). The nine leading columns are what the entry writes for each line.
Sublists.DoctorAdviceBookItem = {
  sql = "select B.ID,B.InpatientSN,B.KindID,B.IsYJ,B.IsParent,B.GroupGuid,B.ChargeKind,B.PersonnelID,B.AdviceDate," ..
    "B.ChargeKind as 项目类别,B.Code as 编码," .. Orders.ItemName .. " as 名称," .. Orders.ItemSpec .. " as 规格型号," ..
    Orders.ItemUnit .. " as 单位,B.Price as 价格,case when B.IsParent=1 then '1' when B.GroupGuid<>'' then '2' " ..
    "else '' end as 级别,B.Quantity as 一次用量,B.AdministrationMethodID as 给药方式,B.ExecuteFreqID as 执行频率," ..
    "XF.RateDay as 计费系数,B.QuantityFact as 实际用量,B.Advice as 嘱托,B.FeeFlag as 费用标志,B.DoctorID as 医生," ..
    "B.BeginDate as 开始日期,B.EndDate as 停止日期 from DoctorAdviceBook B" .. Orders.ItemJoins ..
    " where B.ID={main} or ({main}<>0 and B.ParentID={main}) order by B.ID",
  hiding = 9,
  read = Orders.Book,
}
