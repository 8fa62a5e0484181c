-- Look-ups of the order entry.

-- Drugs of the line's kind (Condition2) with their current price and the ward pharmacy's stock.
Searches.WardDrugCode = {
  sql = "select K.Name as 项目类别,C.Code as 编码,C.Name as 名称,C.Specification as 规格型号,C.SellUnit as 单位," ..
    "isnull(P.SellPrice,99999) as 价格,isnull(S.Stock,0) as 库存,C.CodePy as 拼音编码 from BaseDrugCode C" ..
    " inner join DictDrugKind K on K.ID=C.KindID left join ViewCurPriceDrug P on P.DrugID=C.ID" ..
    " left join ViewCurWardDrugstoreStock S on S.Code=C.Code where C.Enabled=1",
  match = "项目类别={cond2} and (编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1})",
  order = "编码",
  top = 100,
  read = Orders.Book,
}
-- The beds of the stay's ward (Condition2) at their current price.
Searches.WardBedCode = {
  sql = "select B.Code as 编码,K.Name as 名称,B.Specification as 规格型号,'日' as 单位," ..
    "isnull(P.SellPrice,99999) as 价格,O.Name as 住院病区 from BaseBedCode B inner join BaseOffice O on O.ID=B.OfficeID" ..
    " inner join DictBedKind K on K.ID=B.KindID left join ViewCurPriceBed P on P.BedID=B.ID where B.Enabled=1",
  match = "住院病区={cond2} and 编码 like {like1}",
  order = "编码",
  top = 100,
  read = Orders.Book,
}
-- Frequencies: their name and how many times a day they charge (计费系数). No ID column: the
-- chosen row is copied into the order line, whose ID is its own.
Searches.ExecFreq = {
  sql = "select Name as 执行频率,RateDay as 计费系数,Memo as 说明,ID as FreqID from DictExecuteFreq",
  match = "执行频率 like {like1} or 说明 like {like1}",
  order = "FreqID",
  top = 100,
  read = Orders.Book,
}
