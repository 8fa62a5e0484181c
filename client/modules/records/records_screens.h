#pragma once
// Imaging report templates and reports, surgery registration and refunds, birth certificates.
// A discharged stay takes no imaging report or surgery, a refunded surgery line is not refunded
// again, and a finished record is neither corrected nor deleted; the server refuses the same.

#include <QAction>
#include <map>
#include <optional>

#include "client/modules/outpatient/outpatient_page.h"
#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_process_rs.h"

class QLabel;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyDateTime;
class TMyEdit;
class TMyEditGrid;
class TMyLabel;
class TMyMemo;

namespace inpatient {
class TStayPicker;
}

namespace records {

// Fills the part and method lists with those of the imaging type chosen in `kind` (type +
// "影像部位", type + "影像方法"), keeping a chosen key the new list holds.
void FillImagingLists(TMyComboBox* kind, TMyComboBox* part, TMyComboBox* method);

// The age a national identity number gives in the server's year: its 18 characters (17 digits
// and the check character of the weights 7,9,10,5,8,4,2,1,6,3,7,9,10,5,8,4,2 over "10X98765432"),
// a real birth date in characters 7 to 14, and a birth year not after `year`. None when the
// number fails any of these.
std::optional<int> IdentityAge(const QString& number, int year);

// ---- Imaging report templates.

class TFormImagingReportTemplateDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormImagingReportTemplateDetail(QWidget* parent = nullptr);

    TMyEdit* Name = nullptr;  // "_Name"
    TMyComboBox *KindID = nullptr, *PartID = nullptr, *MethodID = nullptr;
    TMyMemo *CheckView = nullptr, *Diagnosis = nullptr;

    void SetCtrls() override;
    void KindIDSelect() { FillImagingLists(KindID, PartID, MethodID); }
};

// ---- Imaging reports.

class TFormImagingReportDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormImagingReportDetail(QWidget* parent = nullptr);

    QLabel* LBLSN = nullptr;
    TMyEditGrid* PatientSN = nullptr;
    TMyEditGrid* ImagingTemplateSN = nullptr;
    TMyEdit *Name = nullptr, *Office = nullptr, *Doctor = nullptr, *BedCode = nullptr, *Age = nullptr,
            *Address = nullptr, *Tel = nullptr, *PatientKind = nullptr, *ImagingID = nullptr, *ImagingNo = nullptr,
            *Distance1 = nullptr, *Distance2 = nullptr, *Distance3 = nullptr;
    TMyComboBox *SexID = nullptr, *KindID = nullptr, *PartID = nullptr, *MethodID = nullptr,
                *ReportDoctorID = nullptr, *AuditDoctorID = nullptr;
    TMyMemo *CheckView = nullptr, *Diagnosis = nullptr;
    TMyDate *CheckDate = nullptr, *ReportDate = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    // The patient's columns into the inputs; saving only for an outpatient or a stay in the ward.
    void PatientSNSetedValue();
    // The template's type, part and method, and its two texts.
    void ImagingTemplateSNSetedValue();
    void KindIDSelect() { FillImagingLists(KindID, PartID, MethodID); }
    // The look-up's summary label of a column.
    QString Shown(const char* caption) const;

  private:
    std::map<QString, TMyLabel*> labels_;
    bool loading_ = false;
};

// ---- Surgery registration.

class TFormSurgeryBookPage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormSurgeryBookPage(QWidget* parent = nullptr);

    void ActCorExecute() override;
    void SetPageFormat() override;
    // Rows unfinished or with a refunded line.
    bool Marked(int row) const;
};

class TFormSurgeryBookDetailMix : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormSurgeryBookDetailMix(QWidget* parent = nullptr);

    inpatient::TStayPicker* Stay = nullptr;  // its look-up is PatientSN
    TMyDate* SurgeryDate = nullptr;
    TMyEdit *Diagnosis = nullptr, *DiagnosisAfter = nullptr, *PatientKind = nullptr, *IsFinish = nullptr;
    TMyComboBox *SurgeonID = nullptr, *Assistant1ID = nullptr, *Assistant2ID = nullptr, *AnesthetistID = nullptr,
                *DruggistID = nullptr, *AnaesthesiaID = nullptr, *NurseCircuitID = nullptr, *NurseScrubID = nullptr,
                *PersonnelID = nullptr, *IncisionKindID = nullptr;
    // In-grid editors: the line's kind and its item.
    TMyComboBox* CbbKind = nullptr;
    TMyEditGrid* EditGridInGrid = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    // Lines with a code need a kind; the finish marker by the button; then the template's save.
    void SaveBill(QPushButton* sender) override;

    // The look-up of the line's kind, searching the typed text.
    void EditGridInGridChange();
    void EditGridInGridSetedValue();
    // Whether the line (view order) was refunded.
    bool Refunded(int row) const;

  private:
    QString LineText(const char* column) const;
    // Puts the combination's items into the current line and the blank lines after it.
    void ExpandCombination(const QString& code);
};

// ---- Surgery refund.

class TFormSurgeryRefund : public TFormTmpltProcessRs {
    Q_OBJECT
  public:
    explicit TFormSurgeryRefund(QWidget* parent = nullptr);

    inpatient::TStayPicker* Stay = nullptr;
    TMyComboBox* CbbKind = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyEdit* RedCause = nullptr;

    void PresetCtrls() override;
    void BtnDetailClick() override;
    void ExecCMD() override;
};

// ---- Birth certificates.

class TFormBirthCertificatePage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormBirthCertificatePage(QWidget* parent = nullptr);

    void ActCorExecute() override;
    void SetPageFormat() override;
};

class TFormBirthCertificateDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormBirthCertificateDetail(QWidget* parent = nullptr);

    // One parent's inputs.
    struct TParent {
        TMyEdit *Name, *Age, *Address, *IDNo;
        TMyComboBox *Country, *Nation, *IDType;
    };

    TMyEdit *Name = nullptr, *Weeks = nullptr, *Weight = nullptr, *Height = nullptr, *Province = nullptr,
            *City = nullptr, *County = nullptr, *Hospital = nullptr, *CertificateNo = nullptr,
            *IssueHospital = nullptr, *Receiver = nullptr, *IsFinish = nullptr;
    TMyComboBox *SexID = nullptr, *DeliverPersonnelID = nullptr, *IssuePersonnelID = nullptr;
    TMyDateTime* BirthTime = nullptr;
    TMyDate* IssueDate = nullptr;
    TParent Mother{}, Father{};
    QPushButton* BtnTmpSave = nullptr;

    void PresetCtrls() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    // Leaving a parent's number: an identity card's number must be right, and gives the age.
    void MotherIDNoExit() { ParentIDNoExit(Mother); }
    void FatherIDNoExit() { ParentIDNoExit(Father); }
    // Stores with the finish marker "1" (BtnSave) or "0" (BtnTmpSave).
    void SaveAs(bool finished);

  private:
    void ParentIDNoExit(const TParent& p);
    TParent NewParent(const char* prefix, const char* who);
};

}  // namespace records
}  // namespace orvane::client
