-- ---- The lines of a prescription, for writing (western, herbal) and for dispensing.
local RecipeItems = "select I.ID,I.MainID,I.Code as 编码,C.Name as 名称,C.Specification as 规格," ..
  "C.SellUnit as 单位,I.Price as 价格,I.Quantity as 数量,I.Pairs as 副数,I.Stock as 库存," ..
  "I.FeeLook as 观察费,I.FeeInject as 注射费,I.Usage as 用法,I.Dosage as 用量 from ClinicRecipeItem I" ..
  " left join BaseDrugCode C on C.Code=I.Code where I.MainID={main} order by I.ID"
Sublists.ClinicRecipe = {sql = RecipeItems, hiding = 2,
                         read = Outpatient.Codes(Outpatient.WesternRecipe, Outpatient.WesternSend)}
Sublists.ClinicHerbRecipe = {sql = RecipeItems, hiding = 2,
                             read = Outpatient.Codes(Outpatient.HerbRecipe, Outpatient.HerbSend)}
