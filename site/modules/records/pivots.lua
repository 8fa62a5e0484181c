-- 手术统计: the surgeries of the days (condition on 日期) per surgeon, their lines not refunded
-- summed by kind.
Pivots.SurgerySum = {
  source = "select CONVERT(varchar(10),S.SurgeryDate,23) as 日期,isnull(D.Name,'') as 手术医生,I.Kind as 项目类别," ..
    "I.Price*I.Quantity as 金额 from SurgeryBook S inner join SurgeryBookItem I on I.MainID=S.ID" ..
    " left join BasePersonnel D on D.ID=S.SurgeonID where I.IsRed=0",
  keys = "手术医生",
  pivot = "项目类别",
  value = "金额",
  columns = {"手术费", "麻醉费", "材料费", "西药", "中成药"},
  others = "其他费",
  cast = "decimal(18,2)",
  read = Records.SurgerySum,
}
ServerRights.Report.SurgerySum = {read = Records.SurgerySum}
