-- Single records: SingleSheet(TableName, ID) returns the statement of one row of a table.
-- The server edits, appends and deletes rows through it, so it selects from one table only.
-- columns: ID, HandleSN and exactly the fields the detail form binds.
Sheets = {
  DictDepartment = {table = "DictDepartment", columns = "ID,HandleSN,Name,Memo"},
  BaseOffice = {table = "BaseOffice", columns = "ID,HandleSN,Name,DepartmentID"},
  BasePersonnel = {
    table = "BasePersonnel",
    columns = "ID,HandleSN,Name,SexID,OfficeID,PersonnelTypeID,IsSurgery,Enabled",
  },
  DictRegisterKind = {table = "DictRegisterKind", columns = "ID,HandleSN,Name,FeeRegister,FeeCheck,FeeBook"},
  DictAdministrationMethod = {
    table = "DictAdministrationMethod",
    columns = "ID,HandleSN,Name,SendKind,ExecBillKind,Memo",
  },
  DictExecuteFreq = {table = "DictExecuteFreq", columns = "ID,HandleSN,Name,RateDay,CycleDays,Memo"},
  BaseImagingPart = {table = "BaseImagingPart", columns = "ID,HandleSN,Name,KindID"},
  BaseImagingMethod = {table = "BaseImagingMethod", columns = "ID,HandleSN,Name,KindID"},
  BaseWarehouse = {table = "BaseWarehouse", columns = "ID,HandleSN,Name,KindID,Memo"},
  BaseWarehouseLocation = {table = "BaseWarehouseLocation", columns = "ID,HandleSN,Name,WarehouseID"},
  BaseDrugCode = {
    table = "BaseDrugCode",
    columns = "ID,HandleSN,KindID,FormID,Code,Name,CodePy,CodeWb,Specification,SellUnit,StoreUnit," ..
      "StoreRate,StoreMin,StoreMax,Enabled,StatItem,CodeBar,CodeZj,Usage,Dosage,ManufacturerID",
  },
  BaseStuffCode = {
    table = "BaseStuffCode",
    columns = "ID,HandleSN,KindID,Code,Name,Specification,CodePy,CodeWb,SellUnit,StoreRate,StoreMax," ..
      "StoreMin,StoreUnit,Enabled,StatItem",
  },
  BaseBedCode = {table = "BaseBedCode", columns = "ID,HandleSN,KindID,OfficeID,Code,Specification,StatItem"},
  BaseChargeCode = {
    table = "BaseChargeCode",
    columns = "ID,HandleSN,KindID,Code,Specification,Name,CodePy,CodeWb,SellUnit,StatAuditID,Enabled," ..
      "CodeFinance,CodePrice,StatItem",
  },
  -- The server stores Password as a hash and answers it empty.
  BaseUser = {table = "BaseUser", columns = "ID,HandleSN,Name,Password,UserGroupID,PersonnelID"},
  DictUserGroup = {table = "DictUserGroup", columns = "ID,HandleSN,Name,RightsList"},
  BookInpatient = {
    table = "BookInpatient",
    columns = "ID,HandleSN,PatientID,Name,BookDate,SexID,Age,Address,PostCode,Tel,Native,OfficeID," ..
      "ApplyDoctorID,DoctorID,WardOfficeID,BedID,InsuranceKindID,YbKindID,DiagnosisIn,IDCardNo," ..
      "Householder,ChangeNo,NCMSNo,YbCardNo,YbNo,YbSN,Memo,PersonnelID",
  },
}

-- Code tables holding a name only.
for _, t in ipairs({"DictPersonnelType", "DictDrugKind", "DictDrugForm", "DictDrugStat", "DictStuffKind",
                    "DictStuffStat", "DictBedKind", "DictBedStat", "DictChargeKind", "DictChargeStat",
                    "DictNightKind", "DictAnaesthesia", "DictIncisionKind", "DictImagingKind"}) do
  Sheets[t] = {table = t, columns = "ID,HandleSN,Name"}
end

-- Providers and manufacturers share their fields.
for _, t in ipairs({"DictProvider", "DictManufacturer"}) do
  Sheets[t] = {table = t, columns = "ID,HandleSN,Name,Address,Contacter,Tel,Fax,Email,QQ,BankAccount,Memo"}
end

function SingleSheet(name, id)
  local s = Find(Sheets, name)
  local n = Int(id)
  if s == nil or n == nil then return "ErrSql" end
  return "select " .. (s.columns or "*") .. " from " .. s.table .. " where ID=" .. n
end
