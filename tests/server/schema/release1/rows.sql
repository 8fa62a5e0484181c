-- A small site as the first release kept it: people, patients and a stay with serials, orders
-- and their executions (the newest execution deleted, so the counter is ahead of the rows),
-- documents, an imaging template, a layout the site edited and the serial counters.
-- The administrator's password and the audit rows are written by the test.
INSERT INTO DictDepartment(ID,HandleSN,Name) VALUES (1,'20261201BM0001','行政后勤'),(2,'20261201BM0002','临床科室');
INSERT INTO BaseOffice(ID,HandleSN,Name,DepartmentID) VALUES (1,NULL,'信息科',1),(2,NULL,'内科',2);
INSERT INTO DictPersonnelType(ID,Name) VALUES (1,'管理人员'),(2,'医生');
INSERT INTO BasePersonnel(ID,Name,SexID,OfficeID,PersonnelTypeID) VALUES (1,'系统管理员',1,1,1),(2,'张建国',1,2,2);
INSERT INTO DictUserGroup(ID,Name,RightsList) VALUES (1,'系统管理员','All');
INSERT INTO BaseUser(ID,Name,Password,UserGroupID,PersonnelID) VALUES (1,'admin','set by the test',1,1);
INSERT INTO DictList(ListName,ListKey,ListValue,ListOrder) VALUES ('Sex','1','男',1),('Sex','2','女',2);
INSERT INTO Patient(ID,HandleSN,Name,SexID,Age,Tel) VALUES
  (1,'20261201BR0001','王小明',1,'35','13800000001'),
  (2,'20261202BR0001','李芳',2,'28',NULL),
  (3,'20261202BR0002','O''Brien 赵',1,'61','010-1234');
INSERT INTO BookInpatient(ID,HandleSN,PatientID,Name,BookDate,SexID,OfficeID,DoctorID,PersonnelID) VALUES
  (1,'20261202ZY0001','1','王小明','2026-12-02 09:30:00',1,2,2,1);
INSERT INTO DoctorAdviceBook(ID,InpatientSN,KindID,ChargeKind,AdviceDate,Code,Price,Quantity,Advice,DoctorID,BeginDate) VALUES
  (1,'20261202ZY0001',1,'西药','2026-12-02','X0001',12.5,2,'阿莫西林 0.5g',2,'2026-12-02'),
  (2,'20261202ZY0001',2,'护理费','2026-12-02','C0001',8,1,'一级护理',2,'2026-12-02');
INSERT INTO DoctorAdviceExecute(ID,DoctorAdviceID,ExecuterID,ExecDate) VALUES
  (1,1,1,'2026-12-02'),(2,1,1,'2026-12-03'),(3,2,1,'2026-12-02'),(4,2,1,'2026-12-03');
DELETE FROM DoctorAdviceExecute WHERE ID=4;
INSERT INTO EmrInpatient(ID,HandleSN,InpatientSN,Name,Code,Author,RecordTime,Emr) VALUES
  (1,'20261202BL0001','20261202ZY0001','入院记录','01','张建国','2026-12-02 10:00:00','ORVANE-EMR 1' || char(10) || '<p>主诉：咳嗽三天</p>'),
  (2,'20261203BL0001','20261202ZY0001','病程记录','02','张建国','2026-12-03 08:00:00',NULL);
INSERT INTO DictImagingKind(ID,Name) VALUES (1,'CT');
INSERT INTO BaseImagingReportTemplate(ID,Name,KindID,CheckView,Diagnosis) VALUES (1,'胸部平扫',1,'双肺纹理清晰。','胸部未见异常。');
INSERT INTO ControlReport(ReportName,ReportTitle,ReportL) VALUES ('BookInpatient','住院登记（本院）',cast('edited by the site' as blob));
INSERT INTO ControlSn(sntable,SnDate,SnSeed,SnPre) VALUES
  ('DictDepartment','2026-12-01',2,'BM'),('Patient','2026-12-02',2,'BR'),('BookInpatient','2026-12-02',1,'ZY');
