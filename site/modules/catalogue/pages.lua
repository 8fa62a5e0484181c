-- List pages of the code tables, catalogue codes, users and user groups.
-- ID and HandleSN lead every page: the list opens, copies and deletes records by "ID".

Pages.DictDepartment = {
  sql = "select ID,HandleSN,Name as 部门名称,Memo as 备注 from DictDepartment",
  order = "ID",
  read = {"270100"},  -- 部门管理
}
Pages.BaseOffice = {
  sql = "select O.ID,O.HandleSN,O.Name as 科室名称,D.Name as 所属部门 from BaseOffice O" ..
    " left join DictDepartment D on D.ID=O.DepartmentID",
  order = "ID",
  read = {"270200"},  -- 科室管理
}
Pages.BasePersonnel = {
  sql = "select P.ID,P.HandleSN,P.Name as 人员姓名,S.ListValue as 性别,O.Name as 所属科室," ..
    "T.Name as 人员类别,G.ListValue as 手术资格," .. EnabledText("P.Enabled", "启用状态") ..
    " from BasePersonnel P left join BaseOffice O on O.ID=P.OfficeID" ..
    " left join DictPersonnelType T on T.ID=P.PersonnelTypeID" ..
    ListJoin("S", "Sex", "P.SexID") .. ListJoin("G", "手术资格", "P.IsSurgery"),
  order = "ID",
  read = {"270400"},  -- 人员管理
}
Pages.DictRegisterKind = {
  sql = "select ID,HandleSN,Name as 挂号类别,FeeRegister as 挂号费,FeeCheck as 诊查费," ..
    "FeeBook as 病历费 from DictRegisterKind",
  order = "ID",
  read = {"110700"},  -- 挂号类别设置
}
Pages.DictAdministrationMethod = {
  sql = "select ID,HandleSN,Name as 给药方式,SendKind as 摆药类别,ExecBillKind as 执行单类别," ..
    "Memo as 备注 from DictAdministrationMethod",
  order = "ID",
  read = {"151200"},  -- 给药方式设置
}
Pages.DictExecuteFreq = {
  sql = "select ID,HandleSN,Name as 执行频率,RateDay as 计费系数,CycleDays as 执行周期," ..
    "Memo as 备注 from DictExecuteFreq",
  order = "ID",
  read = {"151300"},  -- 执行频率设置
}
Pages.BaseImagingPart = {
  sql = "select P.ID,P.HandleSN,P.Name as 部位名称,K.Name as 影像类型 from BaseImagingPart P" ..
    " left join DictImagingKind K on K.ID=P.KindID",
  order = "ID",
  read = {"190600"},  -- 影像部位设置
}
Pages.BaseImagingMethod = {
  sql = "select M.ID,M.HandleSN,M.Name as 方法名称,K.Name as 影像类型 from BaseImagingMethod M" ..
    " left join DictImagingKind K on K.ID=M.KindID",
  order = "ID",
  read = {"190700"},  -- 影像方法设置
}
Pages.BaseWarehouse = {
  sql = "select W.ID,W.HandleSN,W.Name as 药库名称,K.Name as 药品类别,W.Memo as 备注" ..
    " from BaseWarehouse W left join DictDrugKind K on K.ID=W.KindID",
  order = "ID",
  read = {"240600"},  -- 药库设置
}
Pages.BaseWarehouseLocation = {
  sql = "select L.ID,L.HandleSN,L.Name as 库位名称,W.Name as 所属药库 from BaseWarehouseLocation L" ..
    " left join BaseWarehouse W on W.ID=L.WarehouseID",
  order = "ID",
  read = {"240700"},  -- 库位设置
}
Pages.BaseDrugCodeNew = {
  sql = "select C.ID,C.HandleSN,C.Code as 药品编码,C.Name as 药品名称,C.Specification as 规格型号," ..
    "K.Name as 药品类别,F.Name as 药品剂型,C.CodePy as 拼音编码,C.CodeWb as 五笔编码," ..
    "C.SellUnit as 零售单位,C.StoreUnit as 库存单位,C.StoreRate as 换算系数," ..
    "C.StoreMin as 最小库存,C.StoreMax as 最大库存," .. EnabledText("C.Enabled", "启用状态") ..
    ",C.StatItem as 统计项,C.CodeBar as 条码,C.CodeZj as 助记码,C.Usage as 用法," ..
    "C.Dosage as 用量,M.Name as 生产企业 from BaseDrugCode C" ..
    " left join DictDrugKind K on K.ID=C.KindID left join DictDrugForm F on F.ID=C.FormID" ..
    " left join DictManufacturer M on M.ID=C.ManufacturerID",
  order = "药品编码",
  read = {"271500"},  -- 药品编码
}
Pages.BaseStuffCodeNew = {
  sql = "select C.ID,C.HandleSN,C.Code as 材料编码,C.Name as 材料名称,C.Specification as 规格型号," ..
    "K.Name as 材料类别,C.CodePy as 拼音编码,C.CodeWb as 五笔编码,C.SellUnit as 零售单位," ..
    "C.StoreUnit as 库存单位,C.StoreRate as 换算系数,C.StoreMin as 最小库存," ..
    "C.StoreMax as 最大库存," .. EnabledText("C.Enabled", "启用状态") ..
    ",C.StatItem as 统计项 from BaseStuffCode C left join DictStuffKind K on K.ID=C.KindID",
  order = "材料编码",
  read = {"271600"},  -- 材料编码
}
Pages.BaseBedCodeNew = {
  sql = "select B.ID,B.HandleSN,O.Name as 住院病区,B.Code as 床位编号,K.Name as 床位类别," ..
    "B.Specification as 规格型号,B.StatItem as 统计项," .. EnabledText("B.Enabled", "启用状态") ..
    " from BaseBedCode B left join DictBedKind K on K.ID=B.KindID" ..
    " left join BaseOffice O on O.ID=B.OfficeID",
  order = "住院病区,床位编号",
  read = {"271700"},  -- 床位编码
}
Pages.BaseChargeCodeNew = {
  sql = "select C.ID,C.HandleSN,C.Code as 项目编码,C.Name as 项目名称,C.Specification as 规格型号," ..
    "K.Name as 项目类别,C.CodePy as 拼音编码,C.CodeWb as 五笔编码,C.SellUnit as 单位," ..
    "A.ListValue as 核算项目," .. EnabledText("C.Enabled", "启用状态") ..
    ",C.CodeFinance as 财务分类码,C.CodePrice as 物价编码,C.StatItem as 统计项" ..
    " from BaseChargeCode C left join DictChargeKind K on K.ID=C.KindID" ..
    ListJoin("A", "统计核算项目", "C.StatAuditID"),
  order = "项目编码",
  read = {"271800"},  -- 收费项目编码
}
-- The password column never leaves the server; the state is that of the user's person.
Pages.BaseUser = {
  sql = "select U.ID,U.HandleSN,U.Name as 用户名称,G.Name as 用户分组,P.Name as 对应人员," ..
    "O.Name as 所属科室," .. EnabledText("isnull(P.Enabled,0)", "人员状态") ..
    " from BaseUser U left join DictUserGroup G on G.ID=U.UserGroupID" ..
    " left join BasePersonnel P on P.ID=U.PersonnelID left join BaseOffice O on O.ID=P.OfficeID",
  order = "ID",
  read = {"280200"},  -- 用户管理
}
Pages.DictUserGroup = {
  sql = "select ID,HandleSN,Name as 分组名称,RightsList as 权限列表 from DictUserGroup",
  order = "ID",
  read = {"280100"},  -- 用户分组
}

-- Code tables holding a name only: caption of the name and the function that keeps them.
for t, d in pairs(NameTables) do
  Pages[t] = {sql = "select ID,HandleSN,Name as " .. d.caption .. " from " .. t, order = "ID",
              read = {d.code}}
end

-- Providers and manufacturers share their columns.
for t, d in pairs(ContactTables) do
  Pages[t] = {
    sql = "select ID,HandleSN,Name as " .. d.caption .. ",Address as 地址,Contacter as 联系人," ..
      "Tel as 电话,Fax as 传真,Email,QQ,BankAccount as 银行账号,Memo as 备注 from " .. t,
    order = "ID",
    read = {d.code},
  }
end
