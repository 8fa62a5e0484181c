#pragma once
// The desks that work through orders already entered: the nurse's daily execution, the
// pharmacist's audit of drug orders, refunds of executed charges, and the pharmacy's ward
// dispensing and returns. The server refuses the same for a stay that is not in the ward.

#include <QColor>

#include "client/modules/outpatient/outpatient_page.h"
#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_process_rs.h"

class QPushButton;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;
class TMyGrid;

namespace inpatient {
class TStayPicker;
}

namespace orders {

// Delphi colours of the desks ($00BBGGRR).
inline const QColor kGreen(0x00, 0x80, 0x00);                   // $00008000: processed
inline const QColor kRed(0xFF, 0x00, 0x00);                     // ended orders, audits to do
inline const QColor kFailedAudit(0xFA, 0x9F, 0x90);             // $00909FFA

// ---- 医嘱执行, 医技执行

class TFormDAExec : public TFormTmpltProcessRs {
    Q_OBJECT
  public:
    explicit TFormDAExec(QWidget* parent = nullptr);

    inpatient::TStayPicker* Stay = nullptr;
    TMyDate* ExecDate = nullptr;
    TMyComboBox* PersonnelID = nullptr;  // the executor

    // "医技执行" (IsYJ=1 and the technology staff) rather than the ward's nurses.
    bool Technology() const;
    void PresetCtrls() override;
    void BtnDetailClick() override;
    void ExecCMD() override;
    bool Tickable(int row) const override;
    bool RowColours(int row, QColor& back, QColor& text) const override;

  private:
    void StayChosen();
};

// ---- 用药医嘱审核

class TFormDADrugAudit : public TFormTmpltProcessRs {
    Q_OBJECT
  public:
    explicit TFormDADrugAudit(QWidget* parent = nullptr);

    TMyComboBox* WardOfficeID = nullptr;
    TMyDate* DTAdvice = nullptr;
    TMyComboBox* PersonnelID = nullptr;  // the auditor
    TMyEdit* EdtMemo = nullptr;
    QPushButton* BtnFail = nullptr;  // "不通过"

    void PresetCtrls() override;
    void BtnDetailClick() override;
    void ExecCMD() override;
    bool Tickable(int row) const override;
    bool RowColours(int row, QColor& back, QColor& text) const override;
    // The audit with its result: "1" passes, "2" fails (and ends the orders).
    void Audit(const QString& result);

  private:
    QString result_ = QStringLiteral("1");
};

// ---- 医嘱退费, 医技退费

class TFormDoctorAdviceRefund : public TFormTmpltProcessRs {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceRefund(QWidget* parent = nullptr);

    inpatient::TStayPicker* Stay = nullptr;
    TMyComboBox* CbbChargeKind = nullptr;
    TMyDate *BeginDate = nullptr, *EndDate = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyEdit* RedCause = nullptr;

    bool Technology() const;
    void PresetCtrls() override;
    void BtnDetailClick() override;
    void ExecCMD() override;

  private:
    void StayChosen();
};

// ---- 医嘱摆药, 医嘱退药: the lists of bills; the pharmacy's kinds from the module.

class TFormDoctorAdviceDrugSendPage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceDrugSendPage(QWidget* parent = nullptr);

  protected:
    void FormShow() override;
};

class TFormDoctorAdviceDrugRedSendPage : public outpatient::TFormOutpatientPage {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceDrugRedSendPage(QWidget* parent = nullptr);
};

// A dispensing or return bill: the header is saved as a sheet, then the lines listed in the
// grid are linked to it on the server and the bill is printed.
class TFormWardDrugBill : public TFormTmpltDetail {
    Q_OBJECT
  public:
    TMyComboBox* WardOfficeID = nullptr;
    TMyDate* SendDate = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyEdit* Memo = nullptr;
    TMyComboBox* BedFilter = nullptr;  // "床位编号", "全部" first; not saved
    QPushButton* BtnDetail1 = nullptr;  // what is still to do
    QPushButton* BtnDetail2 = nullptr;  // what was done
    TMyGrid* GridItem = nullptr;

    void WardOfficeIDSelect();
    void BtnDetail1Click();
    void BtnDetail2Click();
    void PresetCtrls() override;
    void SetCtrls() override;
    // The module of the list that opened the form.
    QString Module() const;

  protected:
    TFormWardDrugBill(QWidget* parent);
    void FormShow() override;
    // The record set, and the condition of the lines to do (done false) or done, or, with a
    // bill, of the bill's lines.
    virtual QString RsName() const = 0;
    virtual QString Condition(bool done, const QString& bill) const = 0;
    // The bill just saved or shown ("" while a new one is made).
    QString Bill() const;
    // "医嘱ID" of every line, quoted, joined by ","; "" without lines.
    QString OrderIds() const;
    // Lists the lines; false (message shown) when the server failed.
    bool ListLines(bool done);
    // The bed condition unless "全部".
    QString BedCondition() const;
    QString Date() const;
    // Prints the bill with the rows of a summary record set (of its own lines), or with the
    // grid's lines when rs is empty.
    void PrintRows(const char* rs);
    // The variables every ward bill prints: 住院病区, 日期, 备注.
    bool frReport1GetValue(const QString& name, QString& value) override;
};

class TFormDoctorAdviceDrugSendDetail : public TFormWardDrugBill {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceDrugSendDetail(QWidget* parent = nullptr);

    TMyComboBox* SendKind = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    // Asks before dispensing ahead of the day, refuses an empty bill, then saves.
    void BtnSaveClickChecked();
    void DoAfterSave() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    QString RsName() const override;
    QString Condition(bool done, const QString& bill) const override;

  private:
    void FillKinds();
    QString ids_;
};

class TFormDoctorAdviceDrugRedSendDetail : public TFormWardDrugBill {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceDrugRedSendDetail(QWidget* parent = nullptr);

    void BtnSaveClickChecked();
    void DoAfterSave() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    QString RsName() const override;
    QString Condition(bool done, const QString& bill) const override;

  private:
    QString ids_;
};

}  // namespace orders
}  // namespace orvane::client
