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

-- 门诊收费: the visit of a bill. Uninsured visits that were not cancelled; only today's while a
-- bill is being added (Range "Today").
Searches.ClinicSNNotYb = {
  sql = "select R.HandleSN as 门诊编号,R.Name as 姓名,X.ListValue as 性别,R.Age as 年龄,O.Name as 科室," ..
    "D.Name as 医生,CONVERT(varchar(10),R.RegisterDate,23) as 日期,R.OfficeID,R.DoctorID" ..
    " from ClinicRegister R" .. ListJoin("X", "Sex", "R.SexID") ..
    " left join BaseOffice O on O.ID=R.OfficeID left join BasePersonnel D on D.ID=R.DoctorID" ..
    " where R.IsYb=0 and R.IsRed=0",
  match = "(门诊编号 like {like1} or 姓名 like {like1}) and ({range}<>'Today' or 日期=CONVERT(varchar(10),GETDATE(),23))",
  order = "门诊编号 desc",
  top = 100,
  read = Outpatient.Charge,
}
-- 门诊收费, lines of kind "门诊处方"/"门诊中草药": the finished, unpaid prescriptions of the visit
-- (Condition2), each one line with its amount. A herbal line costs price x quantity x pairs; a
-- western prescription adds its injection and observation fees.
Searches.ClinicChargeRecipe = {
  sql = "select R.HandleSN as 编码,case when R.RecipeKind='中草药处方' then '门诊中草药' else '门诊处方' end" ..
    " as 名称,case when R.RecipeKind='中草药处方' then '门诊中草药' else '门诊处方' end as 收费类别," ..
    "'' as 规格型号,'张' as 单位,A.DrugW+A.DrugC+A.Herb+A.Inject+A.Look as 价格,1 as 数量," ..
    "A.DrugW+A.DrugC+A.Herb+A.Inject+A.Look as 总额,A.DrugW as 西药费,A.DrugC as 中成药费," ..
    "A.Inject as 注射费,A.Look as 观察费,R.HandleSN as 单据编号,R.ClinicSN as 门诊编号," ..
    "CONVERT(varchar(10),R.RecipeDate,23) as 日期,D.Name as 医生 from ClinicRecipe R inner join (" ..
    "select I.MainID," ..
    "round(sum(case when H.RecipeKind<>'中草药处方' and isnull(K.Name,'')<>'中成药' then I.Price*I.Quantity else 0 end),4) as DrugW," ..
    "round(sum(case when H.RecipeKind<>'中草药处方' and K.Name='中成药' then I.Price*I.Quantity else 0 end),4) as DrugC," ..
    "round(sum(case when H.RecipeKind='中草药处方' then I.Price*I.Quantity*I.Pairs else 0 end),4) as Herb," ..
    "round(sum(case when H.RecipeKind<>'中草药处方' then I.FeeInject else 0 end),4) as Inject," ..
    "round(sum(case when H.RecipeKind<>'中草药处方' then I.FeeLook else 0 end),4) as Look" ..
    " from ClinicRecipeItem I inner join ClinicRecipe H on H.ID=I.MainID" ..
    " left join BaseDrugCode G on G.Code=I.Code left join DictDrugKind K on K.ID=G.KindID" ..
    " where H.IsFinish=1 and H.IsCharge=0 group by I.MainID) A on A.MainID=R.ID left join BasePersonnel D on D.ID=R.DoctorID" ..
    " where R.IsFinish=1 and R.IsCharge=0",
  match = "门诊编号={cond2} and 编码 like {like1}",
  order = "编码",
  read = Outpatient.Charge,
}
-- 门诊收费, the order entry and the surgery lines, kind "材料费": enabled materials at their current price.
Searches.FeeStuffCode = {
  sql = "select '材料费' as 收费类别,S.Code as 编码,S.Name as 名称,S.Specification as 规格型号," ..
    "S.SellUnit as 单位,P.SellPrice as 价格,1 as 数量,S.CodePy as 拼音码 from BaseStuffCode S" ..
    " inner join ViewCurPriceStuff P on P.StuffID=S.ID where S.Enabled=1",
  match = "编码 like {like1} or 名称 like {like1} or 拼音码 like {like1}",
  order = "编码",
  top = 100,
  read = Outpatient.Codes(Outpatient.Charge, Orders.Book, Records.Surgery),
}
-- 门诊收费 and the order entry, lines of kind "组合项目": the enabled combinations for the use the
-- caller names in Condition2: "30"/"40" long-term and temporary orders and "20" surgery lines
-- (住院), "50" requests to the technology departments (医技), anything else the outpatient desk (门诊).
Searches.FeeChargeComboCode = {
  sql = "select '组合项目' as 收费类别,B.ComboCode as 编码,B.ComboName as 名称,B.UseRange as 应用范围" ..
    " from BaseComboCharge B where B.Enabled=1",
  match = "(编码 like {like1} or 名称 like {like1}) and 应用范围 like case {cond2} when '50' then '%医技%' " ..
    "when '20' then '%住院%' when '30' then '%住院%' when '40' then '%住院%' else '%门诊%' end",
  order = "编码",
  top = 100,
  read = Outpatient.Codes(Outpatient.Charge, Orders.Book, Records.Surgery),
}
-- 门诊收费 and the order entry, lines of any other kind: enabled service items at their current
-- price, with their kind.
Searches.FeeChargeCode = {
  sql = "select K.Name as 收费类别,C.Code as 编码,C.Name as 名称,C.Specification as 规格型号," ..
    "C.SellUnit as 单位,P.SellPrice as 价格,1 as 数量,C.CodePy as 拼音码 from BaseChargeCode C" ..
    " inner join DictChargeKind K on K.ID=C.KindID inner join ViewCurPriceCharge P on P.ChargeID=C.ID" ..
    " where C.Enabled=1",
  match = "编码 like {like1} or 名称 like {like1} or 拼音码 like {like1}",
  order = "编码",
  top = 100,
  read = Outpatient.Codes(Outpatient.Charge, Orders.Book, Records.Surgery),
}
-- 收费查询: every visit, newest serial first.
Searches.ClinicSNAllOrderSN = {
  sql = "select R.HandleSN as 门诊编号,R.Name as 姓名,X.ListValue as 性别,R.Age as 年龄,O.Name as 科室," ..
    "CONVERT(varchar(10),R.RegisterDate,23) as 日期 from ClinicRegister R" .. ListJoin("X", "Sex", "R.SexID") ..
    " left join BaseOffice O on O.ID=R.OfficeID",
  match = "门诊编号 like {like1} or 姓名 like {like1}",
  order = "门诊编号 desc",
  top = 100,
  read = Outpatient.ChargeQuery,
}

-- Look-ups of the outpatient screens.

-- 病案编号 of a patient, found by the start of the name or by the whole number, both through an
-- index: the first 50 in the order of the name index, with no sort of every match, so a common
-- surname among a hundred thousand patients answers at once; nothing typed lists nobody. The
-- registration desk, the admission and the visit record copy the other columns.
Searches.PatientID = {
  sql = "select P.ID,P.HandleSN as 病案编号,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄," ..
    "P.Address as 地址,P.PostCode as 邮编,P.Tel as 电话,P.Native as 籍贯,P.Nation as 民族," ..
    "P.IDType as 证件类型,P.IDCardNo as 身份证号,I.ListValue as 保险类别,P.YbNo as 医保号," ..
    "P.YbCardNo as 医保卡号,P.Householder as 户主姓名,P.NCMSNo as 新农合证号,P.CardNo as 就诊卡号," ..
    "CONVERT(varchar(10),P.CardDate,23) as 办卡日期 from Patient P" ..
    ListJoin("S", "Sex", "P.SexID") .. ListJoin("I", "InsuranceKind", "P.InsuranceKindID"),
  match = "{cond1}<>'' and (姓名 like {prefix1} or 病案编号={cond1})",
  top = 50,
  read = Outpatient.PatientPick,
}
-- The register kinds with the three fees a registration takes.
Searches.RegisterKind = {
  sql = "select ID,Name as 挂号类别,FeeRegister as 挂号费,FeeCheck as 诊查费,FeeBook as 病历费" ..
    " from DictRegisterKind",
  match = "挂号类别 like {like1}",
  order = "ID",
  top = 50,
  read = Outpatient.Register,
}
-- The items a combination may hold: enabled charge items, drugs and materials by code, name or
-- pinyin initials.
Searches.FeeComboCode = {
  sql = "select Kind as 收费类别,Code as 编码,Name as 名称,Specification as 规格型号,Unit as 单位," ..
    "Form as 剂型,Price as 价格," .. EnabledText("Enabled", "启用状态") .. ",CodePy as 拼音编码" ..
    " from (" .. Outpatient.FeeItems .. ") F where Enabled=1",
  match = "编码 like {like1} or 名称 like {like1} or 拼音编码 like {like1}",
  order = "编码",
  top = 50,
  read = Outpatient.Combos,
}
