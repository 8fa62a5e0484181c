-- The lines of a surgery: what the registration writes (the first two columns hidden), with the
-- refund of each line.
Sublists.SurgeryBookItem = {
  sql = "select I.ID,I.MainID,I.Kind as 类别,I.Code as 编码," .. Records.LineTexts .. "," ..
    "I.Price as 价格,I.Quantity as 数量," .. Records.LineAmount .. " as 金额,MF.Name as 生产企业," ..
    "CONVERT(varchar(10),I.RedDate,23) as 退费日期,RP.Name as 退费人员,I.RedCause as 退费原因" ..
    " from SurgeryBookItem I" .. Records.LineJoins .. " left join BasePersonnel RP on RP.ID=I.RedPersonnelID" ..
    " where I.MainID={main} order by I.ID",
  hiding = 2,
  read = Records.Surgery,
}
