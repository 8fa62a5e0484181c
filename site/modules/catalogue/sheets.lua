-- Single records of the code tables, catalogue codes, users and user groups.
-- columns: ID, HandleSN and exactly the fields the detail form binds.

Sheets.DictDepartment = {table = "DictDepartment", columns = "ID,HandleSN,Name,Memo", write = {"270100"}}
Sheets.BaseOffice = {table = "BaseOffice", columns = "ID,HandleSN,Name,DepartmentID", write = {"270200"}}
Sheets.BasePersonnel = {
  table = "BasePersonnel",
  columns = "ID,HandleSN,Name,SexID,OfficeID,PersonnelTypeID,IsSurgery,Enabled",
  write = {"270400"},
}
Sheets.DictRegisterKind = {
  table = "DictRegisterKind", columns = "ID,HandleSN,Name,FeeRegister,FeeCheck,FeeBook", write = {"110700"},
}
Sheets.DictAdministrationMethod = {
  table = "DictAdministrationMethod", columns = "ID,HandleSN,Name,SendKind,ExecBillKind,Memo",
  write = {"151200"},
}
Sheets.DictExecuteFreq = {
  table = "DictExecuteFreq", columns = "ID,HandleSN,Name,RateDay,CycleDays,Memo", write = {"151300"},
}
Sheets.BaseImagingPart = {table = "BaseImagingPart", columns = "ID,HandleSN,Name,KindID", write = {"190600"}}
Sheets.BaseImagingMethod = {table = "BaseImagingMethod", columns = "ID,HandleSN,Name,KindID", write = {"190700"}}
Sheets.BaseWarehouse = {table = "BaseWarehouse", columns = "ID,HandleSN,Name,KindID,Memo", write = {"240600"}}
Sheets.BaseWarehouseLocation = {
  table = "BaseWarehouseLocation", columns = "ID,HandleSN,Name,WarehouseID", write = {"240700"},
}
Sheets.BaseDrugCode = {
  table = "BaseDrugCode",
  columns = "ID,HandleSN,KindID,FormID,Code,Name,CodePy,CodeWb,Specification,SellUnit,StoreUnit," ..
    "StoreRate,StoreMin,StoreMax,Enabled,StatItem,CodeBar,CodeZj,Usage,Dosage,ManufacturerID",
  write = {"271500"},
}
Sheets.BaseStuffCode = {
  table = "BaseStuffCode",
  columns = "ID,HandleSN,KindID,Code,Name,Specification,CodePy,CodeWb,SellUnit,StoreRate,StoreMax," ..
    "StoreMin,StoreUnit,Enabled,StatItem",
  write = {"271600"},
}
Sheets.BaseBedCode = {
  table = "BaseBedCode", columns = "ID,HandleSN,KindID,OfficeID,Code,Specification,StatItem", write = {"271700"},
}
Sheets.BaseChargeCode = {
  table = "BaseChargeCode",
  columns = "ID,HandleSN,KindID,Code,Specification,Name,CodePy,CodeWb,SellUnit,StatAuditID,Enabled," ..
    "CodeFinance,CodePrice,StatItem",
  write = {"271800"},
}
-- The server stores Password as a hash and answers it empty.
Sheets.BaseUser = {
  table = "BaseUser", columns = "ID,HandleSN,Name,Password,UserGroupID,PersonnelID", write = {"280200"},
}
Sheets.DictUserGroup = {table = "DictUserGroup", columns = "ID,HandleSN,Name,RightsList", write = {"280100"}}

for t, d in pairs(NameTables) do
  Sheets[t] = {table = t, columns = "ID,HandleSN,Name", write = {d.code}}
end
for t, d in pairs(ContactTables) do
  Sheets[t] = {table = t, columns = "ID,HandleSN,Name,Address,Contacter,Tel,Fax,Email,QQ,BankAccount,Memo",
               write = {d.code}}
end
