-- ORVANE site database, SQL Server form (database ORVANE). This file is the one schema source:
-- the build makes the embedded database's and PostgreSQL's schemas from it (orvane-schema-gen,
-- whose directives are the "--@" comments).
-- Run with sqlcmd -f 65001 (the file is UTF-8), then functions.sql and the generated
-- mssql_codes.sql (the character codes behind dbo.FGetCode).
SET QUOTED_IDENTIFIER ON
GO
-- Conventions: every table has an identity ID; dates are datetime (the doctor's-order dates are
-- varchar(10) texts yyyy-mm-dd); flags are int 0/1.

------------------------------------------------------------------ code tables
CREATE TABLE DictDepartment (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  Memo varchar(200),
  CONSTRAINT xak2dictdepartment UNIQUE (Name)
);
CREATE TABLE DictPersonnelType (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2dictPersonnelType UNIQUE (Name)
);
CREATE TABLE DictUserGroup (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  RightsList varchar(4000),
  CONSTRAINT xak2dictusergroup UNIQUE (Name)
);
CREATE TABLE DictDrugKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictDrugKind UNIQUE (Name)
);
CREATE TABLE DictDrugForm (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictDrugForm UNIQUE (Name)
);
CREATE TABLE DictDrugStat (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictDrugStat UNIQUE (Name)
);
CREATE TABLE DictStuffKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictStuffKind UNIQUE (Name)
);
CREATE TABLE DictStuffStat (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictStuffStat UNIQUE (Name)
);
CREATE TABLE DictBedKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictBedKind UNIQUE (Name)
);
CREATE TABLE DictBedStat (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictBedStat UNIQUE (Name)
);
CREATE TABLE DictChargeKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictChargeKind UNIQUE (Name)
);
CREATE TABLE DictChargeStat (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictChargeStat UNIQUE (Name)
);
CREATE TABLE DictRegisterKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  FeeRegister decimal(18,2) not null default 0,
  FeeCheck decimal(18,2) not null default 0,
  FeeBook decimal(18,2) not null default 0,
  CONSTRAINT xak2DictRegisterKind UNIQUE (Name)
);
CREATE TABLE DictNightKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictNightKind UNIQUE (Name)
);
CREATE TABLE DictAdministrationMethod (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  SendKind varchar(20),
  ExecBillKind varchar(20),
  Memo varchar(200),
  CONSTRAINT xak2DictAdministrationMethod UNIQUE (Name)
);
CREATE TABLE DictExecuteFreq (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  RateDay decimal(18,4) not null default 1,
  CycleDays int not null default 1,
  Memo varchar(200),
  CONSTRAINT xak2DictExecuteFreq UNIQUE (Name)
);
CREATE TABLE DictAnaesthesia (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictAnaesthesia UNIQUE (Name)
);
CREATE TABLE DictIncisionKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2DictIncisionKind UNIQUE (Name)
);
CREATE TABLE DictImagingKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  CONSTRAINT xak2dictImagingKind UNIQUE (Name)
);
CREATE TABLE DictEmrKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Code varchar(20) not null,
  Name varchar(50) not null,
  CONSTRAINT xak1DictEmrKind UNIQUE (Code),
  CONSTRAINT xak2DictEmrKind UNIQUE (Name)
);
CREATE TABLE DictProvider (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(100) not null,
  Address varchar(200),
  Contacter varchar(50),
  Tel varchar(50),
  Fax varchar(50),
  Email varchar(100),
  QQ varchar(20),
  BankAccount varchar(100),
  Memo varchar(200),
  CONSTRAINT xak2DictProvider UNIQUE (Name)
);
CREATE TABLE DictManufacturer (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(100) not null,
  Address varchar(200),
  Contacter varchar(50),
  Tel varchar(50),
  Fax varchar(50),
  Email varchar(100),
  QQ varchar(20),
  BankAccount varchar(100),
  Memo varchar(200),
  CONSTRAINT xak2DictManufacturer UNIQUE (Name)
);
CREATE TABLE DictNcYbKind (
  ID int identity(1,1) primary key,
  Name varchar(50) not null,
  CONSTRAINT xak2DictNcYbKind UNIQUE (Name)
);
CREATE TABLE DictNcYbCountySet (
  ID int identity(1,1) primary key,
  Name varchar(50) not null,
  Line decimal(18,2) not null default 0,
  Proportion decimal(18,4) not null default 0,
  HighProportion decimal(18,4) not null default 0,
  PartProportion decimal(18,4) not null default 0,
  CONSTRAINT xak2DictNcYbCountySet UNIQUE (Name)
);
-- Fixed pick lists (Sex, 启用状态, 执行单类别, ...); the other lists come from the tables.
CREATE TABLE DictList (
  ID int identity(1,1) primary key,
  ListName varchar(50) not null,
  ListKey varchar(50) not null,
  ListValue varchar(100) not null,
  ListOrder int not null default 0,
  CONSTRAINT xak1DictList UNIQUE (ListName,ListKey)
);

------------------------------------------------------------------ offices, staff, users, rights
CREATE TABLE BaseOffice (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  DepartmentID int not null references DictDepartment(ID),
  Memo varchar(200),
  CONSTRAINT xak2baseOffice UNIQUE (Name)
);
CREATE TABLE BasePersonnel (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  SexID int,
  OfficeID int not null references BaseOffice(ID),
  PersonnelTypeID int not null references DictPersonnelType(ID),
  IsSurgery int not null default 0,
  Enabled int not null default 1,
  CONSTRAINT xak2basepersonnel UNIQUE (Name)
);
-- Password: salted PBKDF2-SHA256 hash of the client's digest, never the digest itself.
CREATE TABLE BaseUser (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  Password varchar(200) not null,
  UserGroupID int not null references DictUserGroup(ID),
  PersonnelID int not null references BasePersonnel(ID),
  CONSTRAINT xak2baseuser UNIQUE (Name),
  CONSTRAINT xak3baseuser UNIQUE (PersonnelID)
);
-- The function list "AllRights": module codes end in 0000, function codes in 00.
CREATE TABLE BaseFunction (
  ID int identity(1,1) primary key,
  Code varchar(6) not null,
  Name varchar(50) not null,
  ChineseSimplified varchar(50) not null,
  English varchar(100) not null,
  IsMain int not null default 1,
  IsHIS int not null default 1,
  DrugstoreMode int not null default 0,
  OnlyYb int not null default 0,
  CONSTRAINT xak1BaseFunction UNIQUE (Code)
);

------------------------------------------------------------------ catalogues
CREATE TABLE BaseWarehouse (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  KindID int not null references DictDrugKind(ID),
  Memo varchar(200),
  CONSTRAINT xak2BaseWarehouse UNIQUE (Name)
);
CREATE TABLE BaseWarehouseLocation (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  WarehouseID int not null references BaseWarehouse(ID),
  CONSTRAINT xak2BaseWarehouseLocation UNIQUE (WarehouseID,Name)
);
CREATE TABLE BaseDrugCode (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  KindID int not null references DictDrugKind(ID),
  FormID int not null references DictDrugForm(ID),
  Code varchar(20) not null,
  Name varchar(100) not null,
  CodePy varchar(50),
  CodeWb varchar(50),
  Specification varchar(100) not null,
  SellUnit varchar(20) not null,
  StoreUnit varchar(20) not null,
  StoreRate decimal(18,4) not null default 1,
  StoreMin decimal(18,4) not null default 0,
  StoreMax decimal(18,4) not null default 0,
  Enabled int not null default 1,
  StatItem varchar(200),
  CodeBar varchar(50),
  CodeZj varchar(50),
  Usage varchar(50),
  Dosage varchar(50),
  ManufacturerID int,
  IsBase int not null default 0,
  CodeYb varchar(50),
  CodeNb varchar(50),
  CONSTRAINT xak2BaseDrugCode UNIQUE (Code),
  CONSTRAINT xak3BaseDrugCode UNIQUE (Name,Specification)
);
CREATE TABLE BaseStuffCode (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  KindID int not null references DictStuffKind(ID),
  Code varchar(20) not null,
  Name varchar(100) not null,
  Specification varchar(100) not null,
  CodePy varchar(50),
  CodeWb varchar(50),
  SellUnit varchar(20) not null,
  StoreUnit varchar(20) not null,
  StoreRate decimal(18,4) not null default 1,
  StoreMin decimal(18,4) not null default 0,
  StoreMax decimal(18,4) not null default 0,
  Enabled int not null default 1,
  StatItem varchar(200),
  CodeYb varchar(50),
  CodeNb varchar(50),
  CONSTRAINT xak2BaseStuffCode UNIQUE (Code),
  CONSTRAINT xak3BaseStuffCode UNIQUE (Name,Specification)
);
CREATE TABLE BaseBedCode (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  KindID int not null references DictBedKind(ID),
  OfficeID int not null references BaseOffice(ID),
  Code varchar(20) not null,
  Specification varchar(100) not null,
  Enabled int not null default 1,
  StatItem varchar(200),
  CodeYb varchar(50),
  CodeNb varchar(50),
  CONSTRAINT xak2BaseBedCode UNIQUE (OfficeID,Code)
);
CREATE TABLE BaseChargeCode (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  KindID int not null references DictChargeKind(ID),
  Code varchar(20) not null,
  Name varchar(100) not null,
  Specification varchar(100) not null,
  CodePy varchar(50),
  CodeWb varchar(50),
  SellUnit varchar(20) not null,
  StatAuditID int,
  Enabled int not null default 1,
  CodeFinance varchar(20),
  CodePrice varchar(20),
  StatItem varchar(200),
  CodeYb varchar(50),
  CodeNb varchar(50),
  CONSTRAINT xak2BaseChargeCode UNIQUE (Code),
  CONSTRAINT xak3BaseChargeCode UNIQUE (Name,Specification)
);
-- The insurance schemes' catalogues: Scheme '医保' (city) or '农保' (rural); ItemKind '药品', '材料',
-- '床位' or '收费项目'; a scheme's code names one item of one kind. Drugs carry their drug kind.
CREATE TABLE BaseYbCatalogue (
  ID int identity(1,1) primary key,
  Scheme varchar(10) not null,
  ItemKind varchar(10) not null,
  Code varchar(50) not null,
  Name varchar(100) not null,
  Category varchar(20),
  Specification varchar(100),
  Grade varchar(20),
  IsCovered int not null default 1,
  DrugKindID int references DictDrugKind(ID),
  CONSTRAINT xak2BaseYbCatalogue UNIQUE (Scheme,Code)
);
CREATE TABLE BaseComboCharge (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  ComboCode varchar(20) not null,
  ComboName varchar(100) not null,
  Enabled int not null default 1,
  UseRange varchar(200),
  Memo varchar(200)
);
CREATE TABLE BaseComboChargeItem (
  ID int identity(1,1) primary key,
  MainID int not null references BaseComboCharge(ID) on delete cascade,
  Code varchar(20) not null,
  Quantity decimal(18,4) not null default 1
);
CREATE TABLE BaseImagingPart (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  KindID int not null references DictImagingKind(ID),
  CONSTRAINT xak2BaseImagingPart UNIQUE (Name)
);
CREATE TABLE BaseImagingMethod (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  KindID int not null references DictImagingKind(ID),
  CONSTRAINT xak2BaseImagingMethod UNIQUE (Name)
);
-- A record template: KindID 1 standard (everybody), 2 one department's, 3 one person's.
--@bytes Template
CREATE TABLE BaseEmrTemplate (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(100) not null,
  KindID int not null,
  OfficeID int references BaseOffice(ID),
  PersonnelID int references BasePersonnel(ID),
  EmrKindID int not null references DictEmrKind(ID),
  Memo varchar(200),
  Template varchar(max),
  CONSTRAINT xak2BaseEmrTemplate UNIQUE (Name)
);
CREATE TABLE BaseImagingReportTemplate (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(100) not null,
  KindID int references DictImagingKind(ID),
  CheckView varchar(max),
  Diagnosis varchar(max),
  PartID int references BaseImagingPart(ID),
  MethodID int references BaseImagingMethod(ID),
  CONSTRAINT xak2BaseImagingReportTemplate UNIQUE (Name)
);

------------------------------------------------------------------ patients and outpatients
CREATE TABLE Patient (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  SexID int,
  Age varchar(10),
  BirthDate datetime,
  Address varchar(200),
  PostCode varchar(10),
  Tel varchar(50),
  Native varchar(50),
  Nation varchar(20),
  IDType varchar(20),
  IDCardNo varchar(30),
  InsuranceKindID int,
  YbNo varchar(50),
  YbCardNo varchar(50),
  Householder varchar(50),
  NCMSNo varchar(50),
  CardNo varchar(50),
  CardDate datetime,
  Memo varchar(200)
);
CREATE TABLE ClinicRegister (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  PatientID varchar(30),
  Name varchar(50) not null,
  SexID int,
  Age varchar(10),
  Address varchar(200),
  PostCode varchar(10),
  Tel varchar(50),
  Native varchar(50),
  RegisterDate datetime,
  RegisterKind varchar(50),
  OfficeID int references BaseOffice(ID),
  DoctorID int references BasePersonnel(ID),
  AmountShould decimal(18,2) not null default 0,
  AmountFact decimal(18,2) not null default 0,
  AmountChange decimal(18,2) not null default 0,
  AmountRegister decimal(18,2) not null default 0,
  AmountCheck decimal(18,2) not null default 0,
  AmountBook decimal(18,2) not null default 0,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  YbKindID int,
  IsYb int not null default 0,
  IsRed int not null default 0,
  RedDate datetime,
  RedPersonnelID int,
  RedCause varchar(200)
);
CREATE TABLE ClinicRecipe (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  ClinicSN varchar(30) not null,
  RecipeKind varchar(20) not null,
  RecipeDate datetime,
  OfficeID int references BaseOffice(ID),
  DoctorID int references BasePersonnel(ID),
  PersonnelID int,
  Diagnosis varchar(200),
  Pairs int not null default 1,
  Memo varchar(200),
  IsFinish int not null default 0,
  VerNo int not null default 0,
  IsCharge int not null default 0,
  ChargeID int,
  IsSend int not null default 0,
  SenderID int,
  IsRed int not null default 0,
  IsCheckIn int not null default 0,
  CheckInID int,
  IsCheckOut int not null default 0,
  CheckOutID int
);
CREATE TABLE ClinicRecipeItem (
  ID int identity(1,1) primary key,
  MainID int not null references ClinicRecipe(ID) on delete cascade,
  Code varchar(20) not null,
  Price decimal(18,4) not null default 0,
  Quantity decimal(18,4) not null default 0,
  Pairs int not null default 1,
  Stock decimal(18,4) not null default 0,
  FeeLook decimal(18,2) not null default 0,
  FeeInject decimal(18,2) not null default 0,
  Usage varchar(50),
  Dosage varchar(50)
);
CREATE TABLE ClinicCharge (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  ClinicSN varchar(30),
  ChargeDate datetime,
  OfficeID int references BaseOffice(ID),
  DoctorID int references BasePersonnel(ID),
  PersonnelID int references BasePersonnel(ID),
  AmountShould decimal(18,2) not null default 0,
  AmountFact decimal(18,2) not null default 0,
  AmountChange decimal(18,2) not null default 0,
  Cash decimal(18,2) not null default 0,
  Memo varchar(200),
  IsYb int not null default 0,
  IsRed int not null default 0
);
CREATE TABLE ClinicChargeItem (
  ID int identity(1,1) primary key,
  MainID int not null references ClinicCharge(ID) on delete cascade,
  Code varchar(20),
  Price decimal(18,4) not null default 0,
  Quantity decimal(18,4) not null default 0,
  FeeTotal decimal(18,2) not null default 0,
  ChargeKind varchar(20),
  BillSN varchar(30),
  FeeDrugW decimal(18,2) not null default 0,
  FeeDrugC decimal(18,2) not null default 0,
  FeeInject decimal(18,2) not null default 0,
  FeeLook decimal(18,2) not null default 0,
  IsRed int not null default 0,
  RedPersonnelID int,
  RedDate datetime,
  RedCause varchar(200)
);

------------------------------------------------------------------ warehouse
CREATE TABLE WarehouseIn (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  InDate datetime,
  Kind varchar(20) not null,
  WarehouseKindID int not null references DictDrugKind(ID),
  WarehouseID int not null references BaseWarehouse(ID),
  Source int,
  PersonnelID int references BasePersonnel(ID),
  InvoiceNo varchar(50),
  Memo varchar(200),
  IsFinish int not null default 0,
  IsDrugstoreConfirm int not null default 0,
  Confirmer varchar(50),
  IsDrugstoreCheck int not null default 0,
  DrugstoreCheckID int,
  IsCheck int not null default 0,
  CheckID int,
  IsValidityCheck int not null default 0,
  ValidityCheckID int
);
CREATE TABLE WarehouseInItem (
  ID int identity(1,1) primary key,
  MainID int not null references WarehouseIn(ID) on delete cascade,
  Code varchar(20) not null,
  LocationID int,
  Price decimal(18,4) not null default 0,
  Quantity decimal(18,4) not null default 0,
  ExpireDate datetime,
  BatchNo varchar(50),
  ManufacturerID int,
  LicenseNo varchar(50)
);
CREATE TABLE WarehouseOut (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  OutDate datetime,
  Kind varchar(20) not null,
  WarehouseKindID int not null references DictDrugKind(ID),
  WarehouseID int not null references BaseWarehouse(ID),
  Destination int,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0,
  IsDrugstoreConfirm int not null default 0,
  Confirmer varchar(50),
  IsDrugstoreCheck int not null default 0,
  DrugstoreCheckID int,
  IsCheck int not null default 0,
  CheckID int,
  IsValidityCheck int not null default 0,
  ValidityCheckID int
);
CREATE TABLE WarehouseOutItem (
  ID int identity(1,1) primary key,
  MainID int not null references WarehouseOut(ID) on delete cascade,
  Code varchar(20) not null,
  LocationID int,
  Price decimal(18,4) not null default 0,
  Quantity decimal(18,4) not null default 0,
  ExpireDate datetime,
  BatchNo varchar(50),
  ManufacturerID int,
  LicenseNo varchar(50)
);
CREATE TABLE WarehouseCheck (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  CheckDate datetime,
  Kind varchar(20),
  WarehouseID int not null references BaseWarehouse(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE WarehouseCheckItem (
  ID int identity(1,1) primary key,
  MainID int not null references WarehouseCheck(ID) on delete cascade,
  Code varchar(20) not null,
  AccountQuantity decimal(18,4) not null default 0,
  CheckQuantity decimal(18,4) not null default 0,
  AmountBuy decimal(18,2) not null default 0,
  AmountRefund decimal(18,2) not null default 0,
  QuantityBuy decimal(18,4) not null default 0,
  QuantityRefund decimal(18,4) not null default 0
);
CREATE TABLE WarehouseValidityCheck (
  ID int identity(1,1) primary key,
  CheckDate datetime,
  WarehouseID int,
  Code varchar(20),
  ExpireDate datetime,
  QuantityIn decimal(18,4) not null default 0,
  QuantityOut decimal(18,4) not null default 0
);

------------------------------------------------------------------ pharmacies
CREATE TABLE ClinicDrugstoreIn (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  BillDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  Source int,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsCheck int not null default 0,
  CheckID int
);
CREATE TABLE ClinicDrugstoreInItem (
  ID int identity(1,1) primary key,
  MainID int not null references ClinicDrugstoreIn(ID) on delete cascade,
  Code varchar(20) not null,
  Quantity decimal(18,4) not null default 0
);
CREATE TABLE ClinicDrugstoreOut (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  BillDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  Destination int,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsCheck int not null default 0,
  CheckID int
);
CREATE TABLE ClinicDrugstoreOutItem (
  ID int identity(1,1) primary key,
  MainID int not null references ClinicDrugstoreOut(ID) on delete cascade,
  Code varchar(20) not null,
  Quantity decimal(18,4) not null default 0
);
CREATE TABLE ClinicDrugstoreCheck (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  CheckDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE ClinicDrugstoreCheckItem (
  ID int identity(1,1) primary key,
  MainID int not null references ClinicDrugstoreCheck(ID) on delete cascade,
  Code varchar(20) not null,
  AccountQuantity decimal(18,4) not null default 0,
  CheckQuantity decimal(18,4) not null default 0
);
CREATE TABLE WardDrugstoreIn (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  BillDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  Source int,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsCheck int not null default 0,
  CheckID int
);
CREATE TABLE WardDrugstoreInItem (
  ID int identity(1,1) primary key,
  MainID int not null references WardDrugstoreIn(ID) on delete cascade,
  Code varchar(20) not null,
  Quantity decimal(18,4) not null default 0
);
CREATE TABLE WardDrugstoreOut (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  BillDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  Destination int,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsCheck int not null default 0,
  CheckID int
);
CREATE TABLE WardDrugstoreOutItem (
  ID int identity(1,1) primary key,
  MainID int not null references WardDrugstoreOut(ID) on delete cascade,
  Code varchar(20) not null,
  Quantity decimal(18,4) not null default 0
);
CREATE TABLE WardDrugstoreCheck (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  CheckDate datetime,
  Kind varchar(20),
  DrugKindID int references DictDrugKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE WardDrugstoreCheckItem (
  ID int identity(1,1) primary key,
  MainID int not null references WardDrugstoreCheck(ID) on delete cascade,
  Code varchar(20) not null,
  AccountQuantity decimal(18,4) not null default 0,
  CheckQuantity decimal(18,4) not null default 0
);

------------------------------------------------------------------ prices
CREATE TABLE PriceDrug (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PriceDate datetime,
  KindID int not null references DictDrugKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE PriceDrugItem (
  ID int identity(1,1) primary key,
  MainID int not null references PriceDrug(ID) on delete cascade,
  DrugID int not null references BaseDrugCode(ID),
  SellPrice decimal(18,4) not null default 0
);
CREATE TABLE PriceStuff (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PriceDate datetime,
  KindID int not null references DictStuffKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE PriceStuffItem (
  ID int identity(1,1) primary key,
  MainID int not null references PriceStuff(ID) on delete cascade,
  StuffID int not null references BaseStuffCode(ID),
  SellPrice decimal(18,4) not null default 0
);
CREATE TABLE PriceBed (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PriceDate datetime,
  KindID int not null references DictBedKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE PriceBedItem (
  ID int identity(1,1) primary key,
  MainID int not null references PriceBed(ID) on delete cascade,
  BedID int not null references BaseBedCode(ID),
  SellPrice decimal(18,4) not null default 0
);
CREATE TABLE PriceCharge (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PriceDate datetime,
  KindID int not null references DictChargeKind(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsFinish int not null default 0
);
CREATE TABLE PriceChargeItem (
  ID int identity(1,1) primary key,
  MainID int not null references PriceCharge(ID) on delete cascade,
  ChargeID int not null references BaseChargeCode(ID),
  SellPrice decimal(18,4) not null default 0
);

------------------------------------------------------------------ inpatients
-- HandleSN is the inpatient serial (住院编号) issued by FGetNewSN; other tables keep it as InpatientSN.
CREATE TABLE BookInpatient (
  ID int identity(1,1) primary key,
  HandleSN varchar(30) not null,
  PatientID varchar(30),
  Name varchar(50) not null,
  BookDate datetime,
  SexID int,
  Age varchar(10),
  Address varchar(200),
  PostCode varchar(10),
  Tel varchar(50),
  Native varchar(50),
  OfficeID int references BaseOffice(ID),
  ApplyDoctorID int,
  DoctorID int,
  WardOfficeID int,
  BedID int,
  InsuranceKindID int,
  YbKindID int,
  DiagnosisIn varchar(500),
  IDCardNo varchar(30),
  Householder varchar(50),
  ChangeNo varchar(50),
  NCMSNo varchar(50),
  YbCardNo varchar(50),
  YbNo varchar(50),
  YbSN varchar(50),
  Memo varchar(200),
  PersonnelID int references BasePersonnel(ID),
  State int not null default 0,
  IsYb int not null default 0,
  OutDate datetime,
  CONSTRAINT xak1BookInpatient UNIQUE (HandleSN)
);
CREATE TABLE ChangeInpatient (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  InpatientSN varchar(30) not null,
  ChangeDate datetime,
  OfficeID int not null references BaseOffice(ID),
  DoctorID int references BasePersonnel(ID),
  WardOfficeID int references BaseOffice(ID),
  BedID int references BaseBedCode(ID),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200)
);
CREATE TABLE InpatientPrepay (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  InpatientSN varchar(30) not null,
  PrepayDate datetime,
  Amount decimal(18,2) not null default 0,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200),
  IsRed int not null default 0
);
CREATE TABLE InpatientOut (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  InpatientSN varchar(30) not null,
  OutDate datetime,
  AmountDerate decimal(18,2) not null default 0,
  AmountAdd decimal(18,2) not null default 0,
  AmountFact decimal(18,2) not null default 0,
  AmountChange decimal(18,2) not null default 0,
  Cash decimal(18,2) not null default 0,
  AmountChargeUp decimal(18,2) not null default 0,
  AmountPrepay decimal(18,2) not null default 0,
  PersonnelID int references BasePersonnel(ID),
  YbOutCauseID int,
  Diagnosis varchar(500),
  IsYb int not null default 0,
  IsRed int not null default 0,
  YbPrepaySn varchar(50),
  YbRedPrepaySn varchar(50),
  YbChargeSn varchar(50),
  YbRedChargeSn varchar(50)
);
CREATE TABLE BookNight (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  OfficeID int references BaseOffice(ID),
  PersonnelID int not null references BasePersonnel(ID),
  BookDate datetime not null,
  KindID int not null references DictNightKind(ID),
  Memo varchar(200),
  CONSTRAINT xak2BookNight UNIQUE (PersonnelID,BookDate,KindID)
);
CREATE TABLE DoctorAdviceBook (
  ID int identity(1,1) primary key,
  ParentID int default 0,
  GroupGuid varchar(40) not null default '',
  IsParent int not null default 0,
  InpatientSN varchar(30) not null,
  KindID int not null default 1,
  IsYJ int not null default 0,
  ChargeKind varchar(20),
  PersonnelID int,
  AdviceDate varchar(10),
  Code varchar(20),
  Price decimal(18,4) not null default 0,
  AdministrationMethodID int,
  ExecuteFreqID int,
  Quantity decimal(18,4) not null default 0,
  QuantityFact decimal(18,4) not null default 0,
  Advice varchar(200),
  FeeFlag varchar(20),
  DoctorID int,
  BeginDate varchar(10),
  EndDate varchar(10) not null default '',
  State int not null default 0,
  ProofreadDate varchar(10),
  Proofreader varchar(50),
  IsAudit int not null default 0,
  AuditDate varchar(10),
  AuditorID int,
  AuditMemo varchar(200),
  PersonnelEnd varchar(50)
);
CREATE TABLE DoctorAdviceExecute (
  ID int identity(1,1) primary key,
  DoctorAdviceID int not null references DoctorAdviceBook(ID),
  ExecuterID int,
  ExecDate varchar(10),
  IsSend int not null default 0,
  SendID int,
  IsRed int not null default 0,
  RedDate varchar(10),
  RedPersonnelID int,
  RedCause varchar(200),
  IsRedSend int not null default 0,
  RedSendID int,
  IsCheckIn int not null default 0,
  CheckInID int,
  IsCheckOut int not null default 0,
  CheckOutID int,
  -- an order is executed (and charged) once a day, whoever executes it at the same time
  CONSTRAINT xak2DoctorAdviceExecute UNIQUE (DoctorAdviceID,ExecDate)
);
CREATE TABLE DoctorAdviceDrugSend (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  WardOfficeID int references BaseOffice(ID),
  SendDate datetime,
  SendKind varchar(20),
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200)
);
CREATE TABLE DoctorAdviceDrugRedSend (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  WardOfficeID int references BaseOffice(ID),
  SendDate datetime,
  PersonnelID int references BasePersonnel(ID),
  Memo varchar(200)
);
-- A stay's documents; every save is a record of its own. FirstID: the first record of the
-- document the record is a version of (its own ID for a new document).
--@bytes Emr
CREATE TABLE EmrInpatient (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  InpatientSN varchar(30) not null,
  Name varchar(100),
  Code varchar(20),
  Author varchar(50),
  RecordTime datetime,
  Emr varchar(max),
  FirstID int
);
CREATE TABLE SurgeryBook (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PatientSN varchar(30),
  PatientKind varchar(20),
  SurgeryDate datetime,
  Diagnosis varchar(200),
  DiagnosisAfter varchar(200),
  SurgeonID int,
  Assistant1ID int,
  Assistant2ID int,
  AnesthetistID int,
  DruggistID int,
  AnaesthesiaID int references DictAnaesthesia(ID),
  NurseCircuitID int,
  NurseScrubID int,
  PersonnelID int,
  IncisionKindID int references DictIncisionKind(ID),
  IsFinish int not null default 0,
  IsRed int not null default 0
);
CREATE TABLE SurgeryBookItem (
  ID int identity(1,1) primary key,
  MainID int not null references SurgeryBook(ID) on delete cascade,
  Kind varchar(20),
  Code varchar(20) not null,
  Price decimal(18,4) not null default 0,
  Quantity decimal(18,4) not null default 0,
  IsRed int not null default 0,
  RedDate datetime,
  RedPersonnelID int,
  RedCause varchar(200)
);
CREATE TABLE ImagingReport (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  PatientSN varchar(30),
  PatientKind varchar(20),
  Name varchar(50) not null,
  SexID int,
  Age varchar(20),
  Address varchar(200),
  Tel varchar(50),
  Office varchar(50),
  Doctor varchar(50) not null,
  BedCode varchar(20),
  KindID int not null references DictImagingKind(ID),
  PartID int not null references BaseImagingPart(ID),
  MethodID int not null references BaseImagingMethod(ID),
  ImagingID varchar(50),
  ImagingNo varchar(50),
  Distance1 varchar(20),
  Distance2 varchar(20) not null,
  Distance3 varchar(20),
  CheckView varchar(max) not null,
  Diagnosis varchar(max) not null,
  CheckDate datetime,
  ReportDate datetime not null,
  ReportDoctorID int not null,
  AuditDoctorID int,
  ImagingTemplateSN varchar(30)
);
CREATE TABLE BirthCertificate (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Name varchar(50) not null,
  SexID int,
  BirthTime datetime,
  Weeks varchar(20),
  Weight varchar(20),
  Height varchar(20),
  Province varchar(50),
  City varchar(50),
  County varchar(50),
  Hospital varchar(100),
  CertificateNo varchar(50),
  MotherName varchar(50),
  MotherAge varchar(20),
  MotherCountry varchar(20),
  MotherNation varchar(20),
  MotherAddress varchar(200),
  MotherIDType varchar(20),
  MotherIDNo varchar(50),
  FatherName varchar(50),
  FatherAge varchar(20),
  FatherCountry varchar(20),
  FatherNation varchar(20),
  FatherAddress varchar(200),
  FatherIDType varchar(20),
  FatherIDNo varchar(50),
  DeliverPersonnelID int,
  IssuePersonnelID int,
  IssueHospital varchar(100),
  IssueDate datetime,
  Receiver varchar(50),
  IsFinish int not null default 0
);

------------------------------------------------------------------ settings, serials, audit
CREATE TABLE ControlCommon (
  ID int identity(1,1) primary key,
  PageRecs int not null default 100,
  SearchRecs int not null default 50,
  ItemRecs int not null default 12,
  RecipeItemRecs int not null default 5,
  RegisterChargeExpireDay int not null default 3,
  ExpireYear int not null default 2,
  ExpireMonth int not null default 0,
  ExpireDay int not null default 0,
  AutoAuditDrug int not null default 0,
  DefaultPassword varchar(50),
  StartDate varchar(10)
);
CREATE TABLE ControlSn (
  ID int identity(1,1) primary key,
  sntable varchar(50) not null,
  SnDate varchar(10) not null default '',
  SnSeed int not null default 0,
  SnPre varchar(10) not null default '',
  CONSTRAINT xak1ControlSn UNIQUE (sntable)
);
CREATE TABLE ControlColumnsSets (
  ID int identity(1,1) primary key,
  GridName varchar(100) not null,
  ColumnName varchar(100) not null,
  ColumnIndex int not null default 0,
  IsVisible int not null default 1,
  Width int not null default 80,
  DisplayFormat varchar(50),
  ChineseSimplified varchar(100),
  English varchar(100),
  CONSTRAINT xak1ControlColumnsSets UNIQUE (GridName,ColumnName)
);
CREATE TABLE ControlReport (
  ID int identity(1,1) primary key,
  ReportName varchar(100) not null,
  ReportTitle varchar(200),
  ReportL varbinary(max),
  CONSTRAINT xak1ControlReport UNIQUE (ReportName)
);
-- ChainHash: HMAC-SHA256, under a key kept outside the database, over the previous row's hash
-- and every column of this row; the newest row is recorded outside the database too.
CREATE TABLE HandleLog (
  ID int identity(1,1) primary key,
  TableName varchar(50) not null,
  Action varchar(10) not null,
  HandleID varchar(20),
  HandleSql varchar(max),
  Handler varchar(50),
  HandleTime datetime not null default getdate(),
  ChainHash varchar(64)
);
-- The schema versions applied to this database, one row each; the highest is its version.
-- A server upgrades an older database on start and refuses a newer one.
CREATE TABLE ControlSchema (
  ID int identity(1,1) primary key,
  Version int not null,
  Applied datetime not null default getdate(),
  CONSTRAINT xak1ControlSchema UNIQUE (Version)
);
-- Logged-in sessions, one row each, so that every server of a site knows every session. The
-- token itself is never stored: TokenHash is its SHA-256 (hex). Times are the database's.
CREATE TABLE ControlSession (
  ID int identity(1,1) primary key,
  TokenHash varchar(64) not null,
  UserID int not null references BaseUser(ID) on delete cascade,
  Opened datetime not null default getdate(),
  LastUsed datetime not null default getdate(),
  CONSTRAINT xak1ControlSession UNIQUE (TokenHash)
);
INSERT INTO ControlSchema(Version) VALUES (3);

------------------------------------------------------------------ indexes
CREATE INDEX IX_ClinicRegister_HandleSN ON ClinicRegister(HandleSN);
CREATE INDEX IX_ClinicRegister_PatientID ON ClinicRegister(PatientID);
CREATE INDEX IX_ClinicRecipe_HandleSN ON ClinicRecipe(HandleSN);
CREATE INDEX IX_ClinicRecipe_ClinicSN ON ClinicRecipe(ClinicSN);
CREATE INDEX IX_ClinicRecipe_ChargeID ON ClinicRecipe(ChargeID);
CREATE INDEX IX_ClinicRecipeItem_MainID ON ClinicRecipeItem(MainID);
CREATE INDEX IX_ClinicCharge_ClinicSN ON ClinicCharge(ClinicSN);
CREATE INDEX IX_ClinicChargeItem_MainID ON ClinicChargeItem(MainID);
CREATE INDEX IX_WarehouseIn_HandleSN ON WarehouseIn(HandleSN);
CREATE INDEX IX_WarehouseInItem_MainID ON WarehouseInItem(MainID);
CREATE INDEX IX_WarehouseOutItem_MainID ON WarehouseOutItem(MainID);
CREATE INDEX IX_ClinicDrugstoreInItem_MainID ON ClinicDrugstoreInItem(MainID);
CREATE INDEX IX_ClinicDrugstoreOutItem_MainID ON ClinicDrugstoreOutItem(MainID);
CREATE INDEX IX_WardDrugstoreInItem_MainID ON WardDrugstoreInItem(MainID);
CREATE INDEX IX_WardDrugstoreOutItem_MainID ON WardDrugstoreOutItem(MainID);
CREATE INDEX IX_PriceDrugItem_DrugID ON PriceDrugItem(DrugID);
CREATE INDEX IX_PriceStuffItem_StuffID ON PriceStuffItem(StuffID);
CREATE INDEX IX_PriceBedItem_BedID ON PriceBedItem(BedID);
CREATE INDEX IX_PriceChargeItem_ChargeID ON PriceChargeItem(ChargeID);
CREATE INDEX IX_DoctorAdviceBook_InpatientSN ON DoctorAdviceBook(InpatientSN);
-- Stock rules sum one document's codes over the movement views.
CREATE INDEX IX_WarehouseInItem_Code ON WarehouseInItem(Code);
CREATE INDEX IX_WarehouseOutItem_Code ON WarehouseOutItem(Code);
CREATE INDEX IX_WarehouseCheckItem_Code ON WarehouseCheckItem(Code);
CREATE INDEX IX_ClinicDrugstoreInItem_Code ON ClinicDrugstoreInItem(Code);
CREATE INDEX IX_ClinicDrugstoreOutItem_Code ON ClinicDrugstoreOutItem(Code);
CREATE INDEX IX_ClinicDrugstoreCheckItem_Code ON ClinicDrugstoreCheckItem(Code);
CREATE INDEX IX_ClinicRecipeItem_Code ON ClinicRecipeItem(Code);
CREATE INDEX IX_WardDrugstoreInItem_Code ON WardDrugstoreInItem(Code);
CREATE INDEX IX_WardDrugstoreOutItem_Code ON WardDrugstoreOutItem(Code);
CREATE INDEX IX_WardDrugstoreCheckItem_Code ON WardDrugstoreCheckItem(Code);
CREATE INDEX IX_DoctorAdviceBook_Code ON DoctorAdviceBook(Code);
CREATE INDEX IX_DoctorAdviceExecute_DoctorAdviceID ON DoctorAdviceExecute(DoctorAdviceID);
CREATE INDEX IX_EmrInpatient_InpatientSN ON EmrInpatient(InpatientSN);
CREATE INDEX IX_InpatientPrepay_InpatientSN ON InpatientPrepay(InpatientSN);
CREATE INDEX IX_ChangeInpatient_InpatientSN ON ChangeInpatient(InpatientSN);
CREATE INDEX IX_InpatientOut_InpatientSN ON InpatientOut(InpatientSN);
CREATE INDEX IX_SurgeryBookItem_MainID ON SurgeryBookItem(MainID);
CREATE INDEX IX_BasePersonnel_OfficeID ON BasePersonnel(OfficeID);
CREATE INDEX IX_BaseUser_UserGroupID ON BaseUser(UserGroupID);
-- Patients are searched by the start of the name; LIKE compares ignoring case, so the index does too.
--@like-search
CREATE INDEX IX_Patient_Name ON Patient(Name);
CREATE INDEX IX_Patient_HandleSN ON Patient(HandleSN);
CREATE INDEX IX_ControlSession_UserID ON ControlSession(UserID);

GO

------------------------------------------------------------------ views
-- All pick lists of the client, one row per entry. Lists built from the tables:
--   department + [科室] (its offices), office + [人员]/[人员启用], department + [人员]/[人员启用],
--   personnel type ([医生], [药师], [收费人员], ...) + ""/[启用], office + type (+ [启用]),
--   ward + [床位], drug kind + [药库], warehouse + [库位].
GO
CREATE VIEW ViewDicts AS
SELECT ListName, ListKey, ListValue, ListOrder FROM DictList
UNION ALL SELECT '部门', cast(ID as varchar(20)), Name, ID FROM DictDepartment
UNION ALL SELECT '科室', cast(ID as varchar(20)), Name, ID FROM BaseOffice
UNION ALL SELECT D.Name + '科室', cast(O.ID as varchar(20)), O.Name, O.ID
  FROM BaseOffice O INNER JOIN DictDepartment D ON D.ID=O.DepartmentID
UNION ALL SELECT '病区科室', cast(O.ID as varchar(20)), O.Name, O.ID
  FROM BaseOffice O INNER JOIN DictDepartment D ON D.ID=O.DepartmentID WHERE D.Name='住院病区'
UNION ALL SELECT '人员类别', cast(ID as varchar(20)), Name, ID FROM DictPersonnelType
UNION ALL SELECT '人员', cast(ID as varchar(20)), Name, ID FROM BasePersonnel
UNION ALL SELECT '人员启用', cast(ID as varchar(20)), Name, ID FROM BasePersonnel WHERE Enabled=1
UNION ALL SELECT T.Name, cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN DictPersonnelType T ON T.ID=P.PersonnelTypeID
UNION ALL SELECT T.Name + '启用', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN DictPersonnelType T ON T.ID=P.PersonnelTypeID WHERE P.Enabled=1
UNION ALL SELECT O.Name + '人员', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID
UNION ALL SELECT O.Name + '人员启用', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID WHERE P.Enabled=1
UNION ALL SELECT D.Name + '人员', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID INNER JOIN DictDepartment D ON D.ID=O.DepartmentID
UNION ALL SELECT D.Name + '人员启用', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID INNER JOIN DictDepartment D ON D.ID=O.DepartmentID
  WHERE P.Enabled=1
UNION ALL SELECT O.Name + T.Name, cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID INNER JOIN DictPersonnelType T ON T.ID=P.PersonnelTypeID
UNION ALL SELECT O.Name + T.Name + '启用', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BasePersonnel P INNER JOIN BaseOffice O ON O.ID=P.OfficeID INNER JOIN DictPersonnelType T ON T.ID=P.PersonnelTypeID
  WHERE P.Enabled=1
UNION ALL SELECT '手术医生', cast(ID as varchar(20)), Name, ID FROM BasePersonnel WHERE IsSurgery=1
UNION ALL SELECT '手术助手医生', cast(ID as varchar(20)), Name, ID FROM BasePersonnel WHERE IsSurgery IN (1,2)
UNION ALL SELECT '用户分组', cast(ID as varchar(20)), Name, ID FROM DictUserGroup
UNION ALL SELECT '用户', cast(ID as varchar(20)), Name, ID FROM BaseUser
UNION ALL SELECT '药品类别', cast(ID as varchar(20)), Name, ID FROM DictDrugKind
UNION ALL SELECT '药品剂型', cast(ID as varchar(20)), Name, ID FROM DictDrugForm
UNION ALL SELECT '药品统计项', cast(ID as varchar(20)), Name, ID FROM DictDrugStat
UNION ALL SELECT '材料类别', cast(ID as varchar(20)), Name, ID FROM DictStuffKind
UNION ALL SELECT '材料统计项', cast(ID as varchar(20)), Name, ID FROM DictStuffStat
UNION ALL SELECT '床位类别', cast(ID as varchar(20)), Name, ID FROM DictBedKind
UNION ALL SELECT '床位统计项', cast(ID as varchar(20)), Name, ID FROM DictBedStat
UNION ALL SELECT '项目类别', cast(ID as varchar(20)), Name, ID FROM DictChargeKind
UNION ALL SELECT '项目统计项', cast(ID as varchar(20)), Name, ID FROM DictChargeStat
UNION ALL SELECT '挂号类别', cast(ID as varchar(20)), Name, ID FROM DictRegisterKind
UNION ALL SELECT '夜班类别', cast(ID as varchar(20)), Name, ID FROM DictNightKind
UNION ALL SELECT '给药方式', cast(ID as varchar(20)), Name, ID FROM DictAdministrationMethod
UNION ALL SELECT '执行频率', cast(ID as varchar(20)), Name, ID FROM DictExecuteFreq
UNION ALL SELECT '麻醉方式', cast(ID as varchar(20)), Name, ID FROM DictAnaesthesia
UNION ALL SELECT '术口类别', cast(ID as varchar(20)), Name, ID FROM DictIncisionKind
UNION ALL SELECT 'EmrKind', cast(ID as varchar(20)), Name, ID FROM DictEmrKind
UNION ALL SELECT 'EmrTemplateKind', '1', '标准模板', 1
UNION ALL SELECT 'EmrTemplateKind', '2', '科室模板', 2
UNION ALL SELECT 'EmrTemplateKind', '3', '个人模板', 3
UNION ALL SELECT '影像类型', cast(ID as varchar(20)), Name, ID FROM DictImagingKind
UNION ALL SELECT '影像部位', cast(ID as varchar(20)), Name, ID FROM BaseImagingPart
UNION ALL SELECT '影像方法', cast(ID as varchar(20)), Name, ID FROM BaseImagingMethod
UNION ALL SELECT K.Name + '影像部位', cast(P.ID as varchar(20)), P.Name, P.ID
  FROM BaseImagingPart P INNER JOIN DictImagingKind K ON K.ID=P.KindID
UNION ALL SELECT K.Name + '影像方法', cast(M.ID as varchar(20)), M.Name, M.ID
  FROM BaseImagingMethod M INNER JOIN DictImagingKind K ON K.ID=M.KindID
UNION ALL SELECT '供应商', cast(ID as varchar(20)), Name, ID FROM DictProvider
UNION ALL SELECT '生产企业', cast(ID as varchar(20)), Name, ID FROM DictManufacturer
UNION ALL SELECT '农保类别', cast(ID as varchar(20)), Name, ID FROM DictNcYbKind
UNION ALL SELECT '农保区县', cast(ID as varchar(20)), Name, ID FROM DictNcYbCountySet
UNION ALL SELECT '药库', cast(ID as varchar(20)), Name, ID FROM BaseWarehouse
UNION ALL SELECT K.Name + '药库', cast(W.ID as varchar(20)), W.Name, W.ID
  FROM BaseWarehouse W INNER JOIN DictDrugKind K ON K.ID=W.KindID
UNION ALL SELECT '库位', cast(ID as varchar(20)), Name, ID FROM BaseWarehouseLocation
UNION ALL SELECT W.Name + '库位', cast(L.ID as varchar(20)), L.Name, L.ID
  FROM BaseWarehouseLocation L INNER JOIN BaseWarehouse W ON W.ID=L.WarehouseID
UNION ALL SELECT O.Name + '床位', cast(B.ID as varchar(20)), B.Code, B.ID
  FROM BaseBedCode B INNER JOIN BaseOffice O ON O.ID=B.OfficeID WHERE B.Enabled=1;

-- Current selling price: the item of the latest finished price sheet for each code.
GO
CREATE VIEW ViewCurPriceDrug AS
SELECT I.DrugID AS DrugID, I.SellPrice AS SellPrice FROM PriceDrugItem I INNER JOIN (
  SELECT I2.DrugID AS DrugID, max(I2.ID) AS LastID FROM PriceDrugItem I2
  INNER JOIN PriceDrug M2 ON M2.ID=I2.MainID WHERE M2.IsFinish=1 GROUP BY I2.DrugID) L ON L.LastID=I.ID;
GO
CREATE VIEW ViewCurPriceStuff AS
SELECT I.StuffID AS StuffID, I.SellPrice AS SellPrice FROM PriceStuffItem I INNER JOIN (
  SELECT I2.StuffID AS StuffID, max(I2.ID) AS LastID FROM PriceStuffItem I2
  INNER JOIN PriceStuff M2 ON M2.ID=I2.MainID WHERE M2.IsFinish=1 GROUP BY I2.StuffID) L ON L.LastID=I.ID;
GO
CREATE VIEW ViewCurPriceBed AS
SELECT I.BedID AS BedID, I.SellPrice AS SellPrice FROM PriceBedItem I INNER JOIN (
  SELECT I2.BedID AS BedID, max(I2.ID) AS LastID FROM PriceBedItem I2
  INNER JOIN PriceBed M2 ON M2.ID=I2.MainID WHERE M2.IsFinish=1 GROUP BY I2.BedID) L ON L.LastID=I.ID;
GO
CREATE VIEW ViewCurPriceCharge AS
SELECT I.ChargeID AS ChargeID, I.SellPrice AS SellPrice FROM PriceChargeItem I INNER JOIN (
  SELECT I2.ChargeID AS ChargeID, max(I2.ID) AS LastID FROM PriceChargeItem I2
  INNER JOIN PriceCharge M2 ON M2.ID=I2.MainID WHERE M2.IsFinish=1 GROUP BY I2.ChargeID) L ON L.LastID=I.ID;

-- Pharmacy stock movements in retail units. Store: the pharmacy office that confirmed a warehouse
-- bill, 'Clinic' for outpatient-pharmacy bills and dispensed prescriptions, 'Ward' for
-- ward-pharmacy bills, 'WardOrder' for dispensed doctor's orders. A finished stock-take books
-- its differences.
GO
CREATE VIEW ViewDrugstoreFlow AS
SELECT O.Name AS Store, I.Code AS Code, I.Quantity*C.StoreRate AS Quantity
  FROM WarehouseOut M INNER JOIN WarehouseOutItem I ON I.MainID=M.ID
  INNER JOIN BaseOffice O ON O.ID=M.Destination INNER JOIN BaseDrugCode C ON C.Code=I.Code
  WHERE M.IsDrugstoreConfirm=1
UNION ALL SELECT O.Name, I.Code, -I.Quantity*C.StoreRate
  FROM WarehouseIn M INNER JOIN WarehouseInItem I ON I.MainID=M.ID
  INNER JOIN BaseOffice O ON O.ID=M.Source INNER JOIN BaseDrugCode C ON C.Code=I.Code
  WHERE M.IsDrugstoreConfirm=1
UNION ALL SELECT 'Clinic', I.Code, I.Quantity
  FROM ClinicDrugstoreIn M INNER JOIN ClinicDrugstoreInItem I ON I.MainID=M.ID
UNION ALL SELECT 'Clinic', I.Code, -I.Quantity
  FROM ClinicDrugstoreOut M INNER JOIN ClinicDrugstoreOutItem I ON I.MainID=M.ID
UNION ALL SELECT 'Clinic', I.Code, I.CheckQuantity-I.AccountQuantity
  FROM ClinicDrugstoreCheck M INNER JOIN ClinicDrugstoreCheckItem I ON I.MainID=M.ID WHERE M.IsFinish=1
UNION ALL SELECT 'Clinic', I.Code, -I.Quantity*I.Pairs
  FROM ClinicRecipe M INNER JOIN ClinicRecipeItem I ON I.MainID=M.ID WHERE M.IsCharge=1 AND M.IsRed=0
UNION ALL SELECT 'Ward', I.Code, I.Quantity
  FROM WardDrugstoreIn M INNER JOIN WardDrugstoreInItem I ON I.MainID=M.ID
UNION ALL SELECT 'Ward', I.Code, -I.Quantity
  FROM WardDrugstoreOut M INNER JOIN WardDrugstoreOutItem I ON I.MainID=M.ID
UNION ALL SELECT 'Ward', I.Code, I.CheckQuantity-I.AccountQuantity
  FROM WardDrugstoreCheck M INNER JOIN WardDrugstoreCheckItem I ON I.MainID=M.ID WHERE M.IsFinish=1
UNION ALL SELECT 'WardOrder', B.Code, -B.QuantityFact
  FROM DoctorAdviceExecute E INNER JOIN DoctorAdviceBook B ON B.ID=E.DoctorAdviceID
  WHERE E.IsSend=1 AND E.IsRedSend=0 AND B.ChargeKind IN ('西药','中成药','中草药');

GO
CREATE VIEW ViewCurClinicDrugstoreStock AS
SELECT Code, sum(Quantity) AS Stock FROM ViewDrugstoreFlow WHERE Store IN ('门诊药房','Clinic') GROUP BY Code;
GO
CREATE VIEW ViewCurDrugstoreStock AS
SELECT Code, sum(Quantity) AS Stock FROM ViewDrugstoreFlow WHERE Store IN ('药房','Clinic','WardOrder') GROUP BY Code;
GO
CREATE VIEW ViewCurDrugstoreStockXyf AS
SELECT F.Code AS Code, sum(F.Quantity) AS Stock FROM ViewDrugstoreFlow F
  INNER JOIN BaseDrugCode C ON C.Code=F.Code INNER JOIN DictDrugKind K ON K.ID=C.KindID
  WHERE F.Store IN ('西药房','Clinic','WardOrder') AND K.Name IN ('西药','中成药') GROUP BY F.Code;
GO
CREATE VIEW ViewCurDrugstoreStockZyf AS
SELECT F.Code AS Code, sum(F.Quantity) AS Stock FROM ViewDrugstoreFlow F
  INNER JOIN BaseDrugCode C ON C.Code=F.Code INNER JOIN DictDrugKind K ON K.ID=C.KindID
  WHERE F.Store IN ('中草药房','Clinic','WardOrder') AND K.Name='中草药' GROUP BY F.Code;
GO
CREATE VIEW ViewCurWardDrugstoreStock AS
SELECT Code, sum(Quantity) AS Stock FROM ViewDrugstoreFlow WHERE Store IN ('住院药房','Ward','WardOrder') GROUP BY Code;

-- Warehouse movements; purchase and refund figures count only bills no stock-take has covered.
GO
CREATE VIEW ViewWarehouseFlow AS
SELECT M.WarehouseID AS WarehouseID, I.Code AS Code, I.Quantity AS Quantity, I.ExpireDate AS ExpireDate,
  CASE WHEN M.Kind='采购入库' AND M.IsCheck=0 THEN I.Price*I.Quantity ELSE 0 END AS AmountBuy,
  0 AS AmountRefund,
  CASE WHEN M.Kind='采购入库' AND M.IsCheck=0 THEN I.Quantity ELSE 0 END AS QuantityBuy,
  0 AS QuantityRefund
  FROM WarehouseIn M INNER JOIN WarehouseInItem I ON I.MainID=M.ID
UNION ALL SELECT M.WarehouseID, I.Code, -I.Quantity, I.ExpireDate, 0,
  CASE WHEN M.Kind='退货出库' AND M.IsCheck=0 THEN I.Price*I.Quantity ELSE 0 END, 0,
  CASE WHEN M.Kind='退货出库' AND M.IsCheck=0 THEN I.Quantity ELSE 0 END
  FROM WarehouseOut M INNER JOIN WarehouseOutItem I ON I.MainID=M.ID
UNION ALL SELECT M.WarehouseID, I.Code, I.CheckQuantity-I.AccountQuantity, NULL, 0, 0, 0, 0
  FROM WarehouseCheck M INNER JOIN WarehouseCheckItem I ON I.MainID=M.ID WHERE M.IsFinish=1;

GO
CREATE VIEW ViewCurWarehouseStock AS
SELECT WarehouseID, Code, sum(Quantity) AS Stock, sum(AmountBuy) AS AmountBuy, sum(AmountRefund) AS AmountRefund,
  sum(QuantityBuy) AS QuantityBuy, sum(QuantityRefund) AS QuantityRefund
  FROM ViewWarehouseFlow GROUP BY WarehouseID, Code;

GO
CREATE VIEW ViewCurWarehouseValidity AS
SELECT WarehouseID, Code, ExpireDate, sum(InQuantity) AS InQuantity, sum(OutQuantity) AS OutQuantity FROM (
  SELECT M.WarehouseID AS WarehouseID, I.Code AS Code, I.ExpireDate AS ExpireDate,
    I.Quantity AS InQuantity, 0 AS OutQuantity
    FROM WarehouseIn M INNER JOIN WarehouseInItem I ON I.MainID=M.ID
  UNION ALL SELECT M.WarehouseID, I.Code, I.ExpireDate, 0, I.Quantity
    FROM WarehouseOut M INNER JOIN WarehouseOutItem I ON I.MainID=M.ID) T
  GROUP BY WarehouseID, Code, ExpireDate;

-- Fees charged to a stay: executed doctor's orders and surgery lines not reversed, with the day
-- (yyyy-mm-dd) they were charged.
GO
CREATE VIEW ViewInpatientFee AS
SELECT B.InpatientSN AS InpatientSN, B.ChargeKind AS ChargeKind, B.Code AS Code, B.Price AS Price,
  B.QuantityFact AS Quantity, B.Price*B.QuantityFact AS Amount, E.ExecDate AS FeeDate
  FROM DoctorAdviceExecute E INNER JOIN DoctorAdviceBook B ON B.ID=E.DoctorAdviceID WHERE E.IsRed=0
UNION ALL SELECT S.PatientSN, I.Kind, I.Code, I.Price, I.Quantity, I.Price*I.Quantity,
  CONVERT(varchar(10), S.SurgeryDate, 23)
  FROM SurgeryBook S INNER JOIN SurgeryBookItem I ON I.MainID=S.ID
  WHERE I.IsRed=0 AND S.PatientKind='住院患者';

GO
-- A stay as it stands: where its latest transfer put it (the admission's place before any),
-- and the settlement that closed it (a cancelled one does not count).
CREATE VIEW ViewInpatient AS
SELECT B.ID AS ID, B.HandleSN AS HandleSN, B.PatientID AS PatientID, B.Name AS Name, B.SexID AS SexID,
  B.Age AS Age, B.BookDate AS BookDate, B.InsuranceKindID AS InsuranceKindID, B.YbKindID AS YbKindID,
  B.IsYb AS IsYb, B.YbSN AS YbSN, B.DiagnosisIn AS DiagnosisIn, B.ApplyDoctorID AS ApplyDoctorID,
  B.PersonnelID AS PersonnelID,
  CASE WHEN C.ID IS NULL THEN B.OfficeID ELSE C.OfficeID END AS OfficeID,
  CASE WHEN C.ID IS NULL THEN B.DoctorID ELSE C.DoctorID END AS DoctorID,
  CASE WHEN C.ID IS NULL THEN B.WardOfficeID ELSE C.WardOfficeID END AS WardOfficeID,
  CASE WHEN C.ID IS NULL THEN B.BedID ELSE C.BedID END AS BedID,
  O.ID AS OutID, O.OutDate AS OutDate, CASE WHEN O.ID IS NULL THEN 0 ELSE 1 END AS IsOut
  FROM BookInpatient B
  LEFT JOIN ChangeInpatient C ON C.ID=(SELECT max(C2.ID) FROM ChangeInpatient C2 WHERE C2.InpatientSN=B.HandleSN)
  LEFT JOIN InpatientOut O ON O.ID=(SELECT max(O2.ID) FROM InpatientOut O2 WHERE O2.InpatientSN=B.HandleSN AND O2.IsRed=0);

GO
CREATE VIEW viewinpatientbalance AS
SELECT B.HandleSN AS InpatientSN, coalesce(P.Prepay,0) AS Prepay, coalesce(C.ChargeUp,0) AS ChargeUp,
  coalesce(P.Prepay,0)-coalesce(C.ChargeUp,0) AS Balance
  FROM BookInpatient B
  LEFT JOIN (SELECT InpatientSN, sum(Amount) AS Prepay FROM InpatientPrepay WHERE IsRed=0 GROUP BY InpatientSN) P
    ON P.InpatientSN=B.HandleSN
  LEFT JOIN (SELECT InpatientSN, sum(Amount) AS ChargeUp FROM ViewInpatientFee GROUP BY InpatientSN) C
    ON C.InpatientSN=B.HandleSN;

GO
CREATE VIEW ViewYbInpatient AS
SELECT F.InpatientSN AS [住院编号],
  coalesce(D.CodeYb, S.CodeYb, C.CodeYb, '') AS [医保编码],
  F.ChargeKind AS [医保类别],
  coalesce(D.Name, S.Name, C.Name, '') AS [医保名称],
  F.Price AS [单价], F.Quantity AS [数量], F.Amount AS [金额],
  '' AS [医保等级],
  CASE WHEN D.ID IS NULL THEN '非药品' ELSE '药品' END AS [是否药品和非药品],
  CASE WHEN coalesce(D.CodeYb, S.CodeYb, C.CodeYb, '')='' THEN '否' ELSE '是' END AS [是否医保]
  FROM ViewInpatientFee F
  LEFT JOIN BaseDrugCode D ON D.Code=F.Code AND F.ChargeKind IN ('西药','中成药','中草药')
  LEFT JOIN BaseStuffCode S ON S.Code=F.Code AND F.ChargeKind='材料费'
  LEFT JOIN BaseChargeCode C ON C.Code=F.Code AND F.ChargeKind NOT IN ('西药','中成药','中草药','材料费');
GO

------------------------------------------------------------------ functions
-- Character codes behind dbo.FGetCode, filled by the generated mssql_codes.sql. A binary
-- collation keeps every character distinct. (The embedded database has them built in.)
--@not sqlite
CREATE TABLE DictCharCode (
  Hz nchar(1) COLLATE Latin1_General_BIN2 not null primary key,
  Py char(1),
  Wb char(1)
);
GO
-- Input code of a text: kind 'Py' pinyin initials, 'Wb86' first Wubi-86 keys, upper case.
-- ASCII (and full-width) letters and digits are kept, letters upper-cased; other characters
-- without a code are left out. Another kind gives NULL.
CREATE FUNCTION dbo.FGetCode(@Text nvarchar(4000), @Kind varchar(20))
RETURNS varchar(4000)
AS
BEGIN
  IF @Text IS NULL OR @Kind IS NULL RETURN NULL;
  DECLARE @IsPy bit;
  IF upper(@Kind) = 'PY' SET @IsPy = 1;
  ELSE IF upper(@Kind) = 'WB86' SET @IsPy = 0;
  ELSE RETURN NULL;
  DECLARE @Result varchar(4000) = '', @i int = 1, @n int = len(@Text), @u int, @Code char(1);
  WHILE @i <= @n
  BEGIN
    SET @u = unicode(substring(@Text, @i, 1));
    IF @u BETWEEN 65281 AND 65374 SET @u = @u - 65248;
    IF @u BETWEEN 97 AND 122 SET @Result = @Result + char(@u - 32);
    ELSE IF @u BETWEEN 65 AND 90 OR @u BETWEEN 48 AND 57 SET @Result = @Result + char(@u);
    ELSE IF @u >= 128
    BEGIN
      SET @Code = NULL;
      SELECT @Code = CASE WHEN @IsPy = 1 THEN Py ELSE Wb END FROM DictCharCode WHERE Hz = nchar(@u);
      IF @Code IS NOT NULL SET @Result = @Result + @Code;
    END
    SET @i = @i + 1;
  END
  RETURN @Result;
END
GO
-- Serials of BookInpatient: yyyymmdd, the ControlSn prefix of the table, then the highest
-- sequence issued today + 1 + @Step, padded on the left with the mask's characters.
-- The unique key xak1BookInpatient refuses a serial taken meanwhile by another admission.
CREATE FUNCTION dbo.FGetNewSN(@Step int, @Table varchar(50), @Mask varchar(20))
RETURNS varchar(50)
AS
BEGIN
  IF upper(@Table) <> 'BOOKINPATIENT' RETURN cast('FGetNewSN: unsupported table ' + @Table as int);
  DECLARE @Pre varchar(50) = CONVERT(char(8), GETDATE(), 112)
    + isnull((SELECT TOP 1 SnPre FROM ControlSn WHERE sntable = 'BookInpatient'), '');
  DECLARE @Len int = len(@Pre), @Last bigint;
  SELECT @Last = max(CASE WHEN len(HandleSN) > @Len AND substring(HandleSN, @Len + 1, 30) NOT LIKE '%[^0-9]%'
                          THEN cast(substring(HandleSN, @Len + 1, 30) as bigint) END)
    FROM BookInpatient WHERE left(HandleSN, @Len) = @Pre;
  DECLARE @Seq varchar(30) = cast(isnull(@Last, 0) + 1 + @Step as varchar(30));
  IF len(@Seq) < len(@Mask) SET @Seq = left(@Mask, len(@Mask) - len(@Seq)) + @Seq;
  RETURN @Pre + @Seq;
END
GO
