#pragma once
// The registration desk: visits with their fees, the receipt, and the same-day cancellation.

#include <QLabel>
#include <QPushButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/modules/outpatient/outpatient_page.h"
#include "client/templates/tmplt_detail.h"

namespace orvane::client::outpatient {

class TFormRegisterPage : public TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormRegisterPage(QWidget* parent = nullptr);

    QAction* ActRed = nullptr;  // "退号"

    void ActCorExecute() override;
    // Cancels the current visit (today's, not used, not cancelled yet) in the detail form.
    void ActRedExecute();

  protected:
    // The list opens on today's visits.
    void FormShow() override;
};

class TFormRegisterDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormRegisterDetail(QWidget* parent = nullptr);

    // ---- Components (object names as the record's fields).
    QLabel* LBLSN = nullptr;
    TMyEditGrid* PatientID = nullptr;
    TMyEdit* Name = nullptr;  // "_Name"
    TMyComboBox* SexID = nullptr;
    TMyEdit* Age = nullptr;
    TMyDate* RegisterDate = nullptr;
    TMyEdit *Address = nullptr, *PostCode = nullptr, *Tel = nullptr, *Native = nullptr;
    TMyComboBox* OfficeID = nullptr;
    TMyComboBox* DoctorID = nullptr;
    TMyEditGrid* RegisterKind = nullptr;
    TMyComboBox* YbKindID = nullptr;
    TMyLabel *LblFeeRegister = nullptr, *LblFeeCheck = nullptr, *LblFeeBook = nullptr;
    TMyEdit *AmountShould = nullptr, *AmountFact = nullptr, *AmountChange = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyMemo* Memo = nullptr;
    TMyDate* RedDate = nullptr;
    TMyComboBox* RedPersonnelID = nullptr;
    TMyEdit* RedCause = nullptr;
    TMyEdit *IsYb = nullptr, *IsRed = nullptr;
    TMyEdit *AmountRegister = nullptr, *AmountCheck = nullptr, *AmountBook = nullptr;
    QPushButton* BtnRed = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    // Prints the receipt.
    void DoAfterSave() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    // ---- Handlers.
    void OfficeIDSelect();
    void PatientIDSetedValue();
    void RegisterKindSetedValue();
    void AmountShouldChange();
    void AmountFactChange();
    void BtnRedClick();

  protected:
    void FormShow() override;

  private:
    bool Adding() const;
    // The doctors of the chosen office: the enabled ones while adding.
    void FillDoctors();
    // The fee labels from the stored amounts (a stored visit shows what it took).
    void ShowStoredFees();
    // Patient fields the PatientID look-up fills (hidden labels captioned as its columns).
    std::vector<std::pair<QWidget*, TMyLabel*>> patient_labels_;
    // Set while the stored record is shown: the look-ups then only show it.
    bool loading_ = false;
};

}  // namespace orvane::client::outpatient
