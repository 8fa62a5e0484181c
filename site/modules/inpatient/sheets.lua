-- Admissions: 入院登记 writes them; transfers and the cashier read them.
Sheets.BookInpatient = {
  table = "BookInpatient",
  columns = "ID,HandleSN,PatientID,Name,BookDate,SexID,Age,Address,PostCode,Tel,Native,OfficeID," ..
    "ApplyDoctorID,DoctorID,WardOfficeID,BedID,InsuranceKindID,YbKindID,DiagnosisIn,IDCardNo," ..
    "Householder,ChangeNo,NCMSNo,YbCardNo,YbNo,YbSN,Memo,PersonnelID",
  read = {"160600", "170600", "170700"},
  write = {"160500"},
}
