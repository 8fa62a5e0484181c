-- ---- Look-ups of the prescription forms and the prescription query.

-- The visit a prescription is written for: today's only while adding (Range "Today").
-- Cancelled registrations are left out.
Searches.ClinicSNAll = {
  sql = "select R.HandleSN as 门诊编号,R.Name as 姓名,S.ListValue as 性别,R.Age as 年龄,R.Address as 地址," ..
    "CONVERT(varchar(10),R.RegisterDate,23) as 日期,R.RegisterKind as 挂号类别,O.Name as 挂号科室," ..
    "D.Name as 挂号医生 from ClinicRegister R left join BaseOffice O on O.ID=R.OfficeID" ..
    " left join BasePersonnel D on D.ID=R.DoctorID" .. ListJoin("S", "Sex", "R.SexID") .. " where R.IsRed=0",
  match = "(门诊编号 like {like1} or 姓名 like {like1})" ..
    " and ({range}<>'Today' or 日期=CONVERT(varchar(10),GETDATE(),23))",
  order = "门诊编号 desc",
  top = 50,
  read = Outpatient.Codes(Outpatient.Recipe, Outpatient.Send),
}

-- Drugs of a prescription's kind with their current price (99999 when none is set) and the
-- stock of the pharmacy that dispenses them. No ID column: a chosen row is copied into the line.
local function RecipeDrugs(kinds, stock, read)
  local names = {}
  for _, k in ipairs(kinds) do table.insert(names, Q(k)) end
  return {
    sql = "select C.Code as 编码,C.Name as 名称,C.Specification as 规格,C.SellUnit as 单位," ..
      "isnull(P.SellPrice,99999) as 价格,isnull(S.Stock,0) as 库存,C.Usage as 用法,C.Dosage as 用量," ..
      "case when C.IsBase=1 then '是' else '否' end as 基本药物,K.Name as 类别,C.CodePy as 拼音编码" ..
      " from BaseDrugCode C inner join DictDrugKind K on K.ID=C.KindID" ..
      " left join ViewCurPriceDrug P on P.DrugID=C.ID left join " .. stock .. " S on S.Code=C.Code" ..
      " where C.Enabled=1 and K.Name in (" .. table.concat(names, ",") .. ")",
    match = "编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1}",
    order = "编码",
    top = 50,
    read = read,
  }
end
Searches.ClinicRecipeCode = RecipeDrugs({"西药", "中成药"}, "ViewCurDrugstoreStockXyf", Outpatient.WesternRecipe)
Searches.ClinicHerbRecipeCode = RecipeDrugs({"中草药"}, "ViewCurDrugstoreStockZyf", Outpatient.HerbRecipe)

-- The prescription of the prescription query; Condition2 limits the kind (empty: every kind).
Searches.ClinicRecipeSN = {
  sql = "select M.HandleSN as 处方编号,M.RecipeKind as 处方类别,CONVERT(varchar(10),M.RecipeDate,23) as 处方日期," ..
    "M.ClinicSN as 门诊编号,R.Name as 姓名," .. RecipeState.Charge .. " as 收费状态 from ClinicRecipe M" ..
    " left join ClinicRegister R on R.HandleSN=M.ClinicSN",
  match = "(处方编号 like {like1} or 门诊编号 like {like1} or 姓名 like {like1})" ..
    " and ({cond2}='' or 处方类别={cond2})",
  order = "处方编号 desc",
  top = 50,
  read = Outpatient.RecipeQuery,
}
