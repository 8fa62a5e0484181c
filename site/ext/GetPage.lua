-- List pages: GetPage(PageName, SearchStr) returns the page's SQL with the client's condition.
-- Each definition: sql = the page's rows (column names as the screen shows them), order = sort.
-- ID and HandleSN lead every page: the list opens, copies and deletes records by "ID".

-- "启用"/"停用" for a 0/1 column, as the lists show and colour it.
local function EnabledText(column, name)
  return "case when " .. column .. "=1 then '启用' else '停用' end as " .. name
end

-- A fixed pick list's value for a key column (DictList keys are texts).
local function ListJoin(alias, list, column)
  return " left join DictList " .. alias .. " on " .. alias .. ".ListName=" .. Q(list) ..
    " and " .. alias .. ".ListKey=cast(" .. column .. " as varchar(20))"
end

Pages = {
  DictDepartment = {
    sql = "select ID,HandleSN,Name as 部门名称,Memo as 备注 from DictDepartment",
    order = "ID",
  },
  BaseOffice = {
    sql = "select O.ID,O.HandleSN,O.Name as 科室名称,D.Name as 所属部门 from BaseOffice O" ..
      " left join DictDepartment D on D.ID=O.DepartmentID",
    order = "ID",
  },
  BasePersonnel = {
    sql = "select P.ID,P.HandleSN,P.Name as 人员姓名,S.ListValue as 性别,O.Name as 所属科室," ..
      "T.Name as 人员类别,G.ListValue as 手术资格," .. EnabledText("P.Enabled", "启用状态") ..
      " from BasePersonnel P left join BaseOffice O on O.ID=P.OfficeID" ..
      " left join DictPersonnelType T on T.ID=P.PersonnelTypeID" ..
      ListJoin("S", "Sex", "P.SexID") .. ListJoin("G", "手术资格", "P.IsSurgery"),
    order = "ID",
  },
  DictRegisterKind = {
    sql = "select ID,HandleSN,Name as 挂号类别,FeeRegister as 挂号费,FeeCheck as 诊查费," ..
      "FeeBook as 病历费 from DictRegisterKind",
    order = "ID",
  },
  DictAdministrationMethod = {
    sql = "select ID,HandleSN,Name as 给药方式,SendKind as 摆药类别,ExecBillKind as 执行单类别," ..
      "Memo as 备注 from DictAdministrationMethod",
    order = "ID",
  },
  DictExecuteFreq = {
    sql = "select ID,HandleSN,Name as 执行频率,RateDay as 计费系数,CycleDays as 执行周期," ..
      "Memo as 备注 from DictExecuteFreq",
    order = "ID",
  },
  BaseImagingPart = {
    sql = "select P.ID,P.HandleSN,P.Name as 部位名称,K.Name as 影像类型 from BaseImagingPart P" ..
      " left join DictImagingKind K on K.ID=P.KindID",
    order = "ID",
  },
  BaseImagingMethod = {
    sql = "select M.ID,M.HandleSN,M.Name as 方法名称,K.Name as 影像类型 from BaseImagingMethod M" ..
      " left join DictImagingKind K on K.ID=M.KindID",
    order = "ID",
  },
  BaseWarehouse = {
    sql = "select W.ID,W.HandleSN,W.Name as 药库名称,K.Name as 药品类别,W.Memo as 备注" ..
      " from BaseWarehouse W left join DictDrugKind K on K.ID=W.KindID",
    order = "ID",
  },
  BaseWarehouseLocation = {
    sql = "select L.ID,L.HandleSN,L.Name as 库位名称,W.Name as 所属药库 from BaseWarehouseLocation L" ..
      " left join BaseWarehouse W on W.ID=L.WarehouseID",
    order = "ID",
  },
  BaseDrugCodeNew = {
    sql = "select C.ID,C.HandleSN,C.Code as 药品编码,C.Name as 药品名称,C.Specification as 规格型号," ..
      "K.Name as 药品类别,F.Name as 药品剂型,C.CodePy as 拼音编码,C.CodeWb as 五笔编码," ..
      "C.SellUnit as 零售单位,C.StoreUnit as 库存单位,C.StoreRate as 换算系数," ..
      "C.StoreMin as 最小库存,C.StoreMax as 最大库存," .. EnabledText("C.Enabled", "启用状态") ..
      ",C.StatItem as 统计项,C.CodeBar as 条码,C.CodeZj as 助记码,C.Usage as 用法," ..
      "C.Dosage as 用量,M.Name as 生产企业 from BaseDrugCode C" ..
      " left join DictDrugKind K on K.ID=C.KindID left join DictDrugForm F on F.ID=C.FormID" ..
      " left join DictManufacturer M on M.ID=C.ManufacturerID",
    order = "药品编码",
  },
  BaseStuffCodeNew = {
    sql = "select C.ID,C.HandleSN,C.Code as 材料编码,C.Name as 材料名称,C.Specification as 规格型号," ..
      "K.Name as 材料类别,C.CodePy as 拼音编码,C.CodeWb as 五笔编码,C.SellUnit as 零售单位," ..
      "C.StoreUnit as 库存单位,C.StoreRate as 换算系数,C.StoreMin as 最小库存," ..
      "C.StoreMax as 最大库存," .. EnabledText("C.Enabled", "启用状态") ..
      ",C.StatItem as 统计项 from BaseStuffCode C left join DictStuffKind K on K.ID=C.KindID",
    order = "材料编码",
  },
  BaseBedCodeNew = {
    sql = "select B.ID,B.HandleSN,O.Name as 住院病区,B.Code as 床位编号,K.Name as 床位类别," ..
      "B.Specification as 规格型号,B.StatItem as 统计项," .. EnabledText("B.Enabled", "启用状态") ..
      " from BaseBedCode B left join DictBedKind K on K.ID=B.KindID" ..
      " left join BaseOffice O on O.ID=B.OfficeID",
    order = "住院病区,床位编号",
  },
  BaseChargeCodeNew = {
    sql = "select C.ID,C.HandleSN,C.Code as 项目编码,C.Name as 项目名称,C.Specification as 规格型号," ..
      "K.Name as 项目类别,C.CodePy as 拼音编码,C.CodeWb as 五笔编码,C.SellUnit as 单位," ..
      "A.ListValue as 核算项目," .. EnabledText("C.Enabled", "启用状态") ..
      ",C.CodeFinance as 财务分类码,C.CodePrice as 物价编码,C.StatItem as 统计项" ..
      " from BaseChargeCode C left join DictChargeKind K on K.ID=C.KindID" ..
      ListJoin("A", "统计核算项目", "C.StatAuditID"),
    order = "项目编码",
  },
  -- The password column never leaves the server; the state is that of the user's person.
  BaseUser = {
    sql = "select U.ID,U.HandleSN,U.Name as 用户名称,G.Name as 用户分组,P.Name as 对应人员," ..
      "O.Name as 所属科室," .. EnabledText("isnull(P.Enabled,0)", "人员状态") ..
      " from BaseUser U left join DictUserGroup G on G.ID=U.UserGroupID" ..
      " left join BasePersonnel P on P.ID=U.PersonnelID left join BaseOffice O on O.ID=P.OfficeID",
    order = "ID",
  },
  DictUserGroup = {
    sql = "select ID,HandleSN,Name as 分组名称,RightsList as 权限列表 from DictUserGroup",
    order = "ID",
  },
}

-- Code tables holding a name only: table and the caption of its name.
local NameTables = {
  DictPersonnelType = "类别名称",
  DictDrugKind = "类别名称",
  DictDrugForm = "剂型名称",
  DictDrugStat = "统计项",
  DictStuffKind = "类别名称",
  DictStuffStat = "统计项",
  DictBedKind = "类别名称",
  DictBedStat = "统计项",
  DictChargeKind = "类别名称",
  DictChargeStat = "统计项",
  DictNightKind = "类别名称",
  DictAnaesthesia = "麻醉方式",
  DictIncisionKind = "术口类别",
  DictImagingKind = "类型名称",
}
for t, caption in pairs(NameTables) do
  Pages[t] = {sql = "select ID,HandleSN,Name as " .. caption .. " from " .. t, order = "ID"}
end

-- Providers and manufacturers share their columns.
for t, caption in pairs({DictProvider = "供应商", DictManufacturer = "生产企业"}) do
  Pages[t] = {
    sql = "select ID,HandleSN,Name as " .. caption .. ",Address as 地址,Contacter as 联系人," ..
      "Tel as 电话,Fax as 传真,Email,QQ,BankAccount as 银行账号,Memo as 备注 from " .. t,
    order = "ID",
  }
end

-- Patients, searched by name at the registration desks.
Pages.Patient = {
  sql = "select P.ID,P.HandleSN,P.Name as 姓名,S.ListValue as 性别,P.Age as 年龄,P.BirthDate as 出生日期," ..
    "P.Address as 地址,P.Tel as 电话,P.Nation as 民族,P.IDCardNo as 身份证号,P.YbNo as 医保号," ..
    "P.Memo as 备注 from Patient P" .. ListJoin("S", "Sex", "P.SexID"),
  order = "ID",
}

function GetPage(name, search)
  local p = Find(Pages, name)
  if p == nil then return "ErrSql" end
  return Filtered(p.sql, search, p.order, p.top)
end
