-- Look-ups of the catalogue forms.

-- The manufacturer chooser of the drug code form: typed name or its pinyin initials.
Searches.ManuFacturer = {
  sql = "select ID,Name as 生产企业,dbo.FGetCode(Name,'Py') as 拼音编码,Address as 地址," ..
    "Contacter as 联系人,Tel as 电话 from DictManufacturer",
  match = "生产企业 like {like1} or 拼音编码 like {like1}",
  bykey = "ID={id}",
  order = "生产企业",
  top = 50,
  read = {"271500"},  -- 药品编码
}
