#pragma once
// The inpatient desks: admission and bed assignment, night duty, transfers, prepayments, and the
// discharge settlement with its invoice and cancellation. A stay that is not in the ward takes
// no bed, transfer or prepayment; the server refuses the same.

#include <QAction>
#include <cstdint>
#include <utility>
#include <vector>

#include "client/modules/outpatient/outpatient_page.h"
#include "client/templates/tmplt_detail.h"

class QLabel;
class QPushButton;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;
class TMyEditGrid;
class TMyGrid;
class TMyLabel;
class TMyMemo;

namespace inpatient {

class TStayPicker;

// Points a staff or bed list at the dictionary owner + kind (+ "启用" when `enabled`) and fills
// it again, keeping the chosen key when the new list has it.
void FillStaff(TMyComboBox* list, const QString& owner, const char* kind, bool enabled);
// Points a list at its dictionary with "启用" (enabled people only) or without it, and fills it
// again, keeping the chosen key when the new list has it.
void FillEnabled(TMyComboBox* list, bool enabled);

// ---- Lists.

class TFormInpatientPage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormInpatientPage(QWidget* parent = nullptr);

    QAction* ActSetBed = nullptr;    // "安床"
    QAction* ActYb = nullptr;        // "医保登记", invisible
    QAction* ActYbChange = nullptr;  // "医保变更", invisible

    void ActCorExecute() override;
    void ActSetBedExecute();
    void ActYbExecute();
    void ActYbChangeExecute();

  protected:
    // The list opens on the stays in the ward.
    void FormShow() override;

  private:
    // Refuses a discharged stay with its message; true when it was refused.
    bool RefusedDischarged();
};

class TFormInpatientOutPage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormInpatientOutPage(QWidget* parent = nullptr);

    QAction* ActCancel = nullptr;  // "取消出院"

    void ActCancelExecute();
};

// ---- Forms.

class TFormInpatientDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormInpatientDetail(QWidget* parent = nullptr);

    QLabel* LBLSN = nullptr;
    TMyEditGrid* PatientID = nullptr;
    TMyEdit* Name = nullptr;  // "_Name"
    TMyDate* BookDate = nullptr;
    TMyComboBox* SexID = nullptr;
    TMyEdit *Age = nullptr, *Address = nullptr, *PostCode = nullptr, *Tel = nullptr, *Native = nullptr;
    TMyComboBox *OfficeID = nullptr, *ApplyDoctorID = nullptr, *DoctorID = nullptr, *WardOfficeID = nullptr,
                *BedID = nullptr, *InsuranceKindID = nullptr, *YbKindID = nullptr, *PersonnelID = nullptr;
    TMyMemo* DiagnosisIn = nullptr;
    TMyEdit *IDCardNo = nullptr, *Householder = nullptr, *ChangeNo = nullptr, *NCMSNo = nullptr,
            *YbCardNo = nullptr, *YbNo = nullptr, *YbSN = nullptr, *Memo = nullptr;
    TMyLabel* LblBalance = nullptr;
    QPushButton* btnYbCard = nullptr;  // "医保刷卡"
    QPushButton* BtnYb = nullptr;      // "医保登记", invisible

    void PresetCtrls() override;
    void SetCtrls() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    void OfficeIDSelect();
    void WardOfficeIDSelect();
    void PatientIDSetedValue();

  protected:
    void FormShow() override;

  private:
    // The patient columns the look-up fills, each with the input it is copied into.
    std::vector<std::pair<QWidget*, TMyLabel*>> patient_labels_;
    TMyLabel* id_type_ = nullptr;
    bool loading_ = false;
};

class TFormNightDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormNightDetail(QWidget* parent = nullptr);

    TMyComboBox *OfficeID = nullptr, *PersonnelID = nullptr, *KindID = nullptr;
    TMyDate* BookDate = nullptr;
    TMyMemo* Memo = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void OfficeIDSelect();
};

// The forms that pick a stay and show its summary: transfers, prepayments, settlements.
class TFormStayDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    TStayPicker* Stay = nullptr;

  protected:
    TFormStayDetail(const char* search, QWidget* parent);
    // After a stay was taken: saving is possible only for a stay in the ward.
    virtual void StayChosen();
};

class TFormChangeInpatientDetail : public TFormStayDetail {
    Q_OBJECT
  public:
    explicit TFormChangeInpatientDetail(QWidget* parent = nullptr);

    TMyDate* ChangeDate = nullptr;
    TMyComboBox *OfficeID = nullptr, *DoctorID = nullptr, *WardOfficeID = nullptr, *BedID = nullptr,
                *PersonnelID = nullptr;
    TMyMemo* Memo = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void OfficeIDSelect();
    void WardOfficeIDSelect();
};

class TFormInpatientPrepayDetail : public TFormStayDetail {
    Q_OBJECT
  public:
    explicit TFormInpatientPrepayDetail(QWidget* parent = nullptr);

    TMyDate* PrepayDate = nullptr;
    TMyEdit* Amount = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyMemo* Memo = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void DoAfterSave() override;
    bool frReport1GetValue(const QString& name, QString& value) override;
};

class TFormInpatientOutDetail : public TFormStayDetail {
    Q_OBJECT
  public:
    explicit TFormInpatientOutDetail(QWidget* parent = nullptr);

    TMyLabel* LblSN = nullptr;
    TMyDate* OutDate = nullptr;
    TMyEdit *AmountDerate = nullptr, *AmountAdd = nullptr, *AmountFact = nullptr, *AmountChange = nullptr;
    TMyLabel *LblTotal = nullptr, *LblRefund = nullptr, *LblOwe = nullptr;
    TMyComboBox *PersonnelID = nullptr, *YbOutCauseID = nullptr;
    TMyMemo* Diagnosis = nullptr;
    // Stored with the settlement, never shown.
    TMyEdit *Cash = nullptr, *AmountChargeUp = nullptr, *AmountPrepay = nullptr, *IsYb = nullptr, *IsRed = nullptr,
            *YbPrepaySn = nullptr, *YbRedPrepaySn = nullptr, *YbChargeSn = nullptr, *YbRedChargeSn = nullptr;
    QPushButton* BtnDetail = nullptr;  // "记账费用"
    TMyGrid* GridItem = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void DoAfterSave() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    // The five amounts from the charges, the prepayment and the reduction.
    void CalcAmount();
    void AmountAddChange();
    void AmountFactChange();
    // "CheckInpatientOut" first: a stay with negative charge groups is not settled.
    void BtnSaveClickChecked();
    void BtnDetailClick();

  protected:
    void StayChosen() override;

  private:
    // The charge list's 记账金额 of a fee kind, or of the kinds without a box ("其他费").
    std::int64_t KindAmount(const QString& kind) const;
    bool calculating_ = false;
};

}  // namespace inpatient
}  // namespace orvane::client
