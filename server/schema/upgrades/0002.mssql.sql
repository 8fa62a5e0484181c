-- Version 2: the outpatient, stock, ward, order, insurance and record modules' tables,
-- columns, keys, indexes and views.
CREATE TABLE DictEmrKind (
  ID int identity(1,1) primary key,
  HandleSN varchar(30),
  Code varchar(20) not null,
  Name varchar(50) not null,
  CONSTRAINT xak1DictEmrKind UNIQUE (Code),
  CONSTRAINT xak2DictEmrKind UNIQUE (Name)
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
-- A record template: KindID 1 standard (everybody), 2 one department's, 3 one person's.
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
-- The schema versions applied to this database, one row each; the highest is its version.
-- A server upgrades an older database on start and refuses a newer one.
CREATE TABLE ControlSchema (
  ID int identity(1,1) primary key,
  Version int not null,
  Applied datetime not null default getdate(),
  CONSTRAINT xak1ControlSchema UNIQUE (Version)
);
INSERT INTO ControlSchema(Version) VALUES (2);
ALTER TABLE BaseImagingReportTemplate ADD PartID int references BaseImagingPart(ID);
ALTER TABLE BaseImagingReportTemplate ADD MethodID int references BaseImagingMethod(ID);
ALTER TABLE EmrInpatient ADD FirstID int;
GO
-- Documents saved before versions were kept are each a document of their own.
UPDATE EmrInpatient SET FirstID=ID WHERE FirstID IS NULL;
ALTER TABLE DoctorAdviceExecute ADD CONSTRAINT xak2DoctorAdviceExecute UNIQUE (DoctorAdviceID,ExecDate);
CREATE INDEX IX_ClinicRegister_PatientID ON ClinicRegister(PatientID);
CREATE INDEX IX_ClinicCharge_ClinicSN ON ClinicCharge(ClinicSN);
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
CREATE INDEX IX_ChangeInpatient_InpatientSN ON ChangeInpatient(InpatientSN);
CREATE INDEX IX_InpatientOut_InpatientSN ON InpatientOut(InpatientSN);
CREATE INDEX IX_Patient_HandleSN ON Patient(HandleSN);
GO
DROP VIEW IF EXISTS ViewDicts;
DROP VIEW IF EXISTS ViewInpatient;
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
GO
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
