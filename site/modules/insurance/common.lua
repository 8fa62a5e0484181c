-- What the insurance module's pages, look-ups and rules share: the two schemes (the column prefix
-- the screens show, which is also the catalogue's Scheme, the code table's column and the look-up
-- prefix) and the four kinds of item mapped (page, code table, kind table, catalogue kind,
-- function, the item's own columns and order). Drugs are mapped within their drug kind.
Insurance = {
  Schemes = {
    {prefix = "医保", column = "CodeYb", lookup = "Yb"},
    {prefix = "农保", column = "CodeNb", lookup = "Nb"},
  },
  Kinds = {
    {name = "Drug", page = "YbCodeDrug", table = "BaseDrugCode", kinds = "DictDrugKind", item = "药品",
     code = "260100", by_kind = true, order = "药品编码",
     columns = "C.Code as 药品编码,C.Name as 药品名称,C.Specification as 规格,C.SellUnit as 单位,K.Name as 药品类别"},
    {name = "Stuff", page = "YbCodeStuff", table = "BaseStuffCode", kinds = "DictStuffKind", item = "材料",
     code = "260200", order = "材料编码",
     columns = "C.Code as 材料编码,C.Name as 材料名称,C.Specification as 规格,C.SellUnit as 单位,K.Name as 材料类别"},
    {name = "Bed", page = "YbCodeBed", table = "BaseBedCode", kinds = "DictBedKind", item = "床位",
     code = "260300", order = "科室,床位编号", joins = " left join BaseOffice O on O.ID=C.OfficeID",
     columns = "C.Code as 床位编号,O.Name as 科室,K.Name as 床位类别,C.Specification as 规格"},
    {name = "Charge", page = "YbCodeCharge", table = "BaseChargeCode", kinds = "DictChargeKind", item = "收费项目",
     code = "260400", order = "项目编码",
     columns = "C.Code as 项目编码,C.Name as 项目名称,C.Specification as 规格,C.SellUnit as 单位,K.Name as 项目类别"},
  },
}
