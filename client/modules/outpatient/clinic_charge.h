#pragma once
// Charging: the cashier's list of charge bills and the bill form. A bill collects the visit's
// finished, unpaid prescriptions and other chargeable items; it is taken once, printed as an
// invoice, and afterwards only cancelled the same day or refunded line by line.

#include <QAction>
#include <QPointer>
#include <cstdint>

#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_page.h"

class QPushButton;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;
class TMyEditGrid;
class TMyGrid;
class TMyLabel;

namespace outpatient {

// The state texts of bills and lines.
inline const QString kCharged = QStringLiteral("已收费");
inline const QString kCancelled = QStringLiteral("已取消");
inline const QString kRefunded = QStringLiteral("已退费");

// Draws the rows of a grid by their "状态": cancelled on grey, refunded on red.
void ColourByState(TMyGrid* grid);

class TFormClinicChargePage : public TFormTmpltPage {
    Q_OBJECT
  public:
    explicit TFormClinicChargePage(QWidget* parent = nullptr);

    QAction* ActCancel = nullptr;  // "取消收费"
    QAction* ActRed = nullptr;     // "退费"

    void ActCorExecute() override;
    void ActDelExecute() override;
    void ActCancelExecute();
    void ActRedExecute();
    void SetPageFormat() override;

  protected:
    void FormShow() override;

  private:
    // Reads the page again and stays on the same bill; false when it is gone.
    bool Reread();
};

class TFormClinicChargeDetailMix : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormClinicChargeDetailMix(QWidget* parent = nullptr);

    // ---- Header.
    TMyLabel* LblSN = nullptr;
    TMyEditGrid* ClinicSN = nullptr;
    TMyDate* ChargeDate = nullptr;
    TMyLabel *LblName = nullptr, *LblSex = nullptr, *LblAge = nullptr;
    TMyComboBox* OfficeID = nullptr;
    TMyComboBox* DoctorID = nullptr;
    TMyComboBox* PersonnelID = nullptr;
    TMyEdit* AmountShould = nullptr;
    TMyEdit* AmountFact = nullptr;
    TMyEdit* AmountChange = nullptr;
    TMyEdit* Cash = nullptr;
    TMyEdit* Memo = nullptr;
    TMyEdit* IsYb = nullptr;
    // Cancel and refund.
    TMyDate* DTRedDate = nullptr;
    TMyComboBox* CbbRedPersonnel = nullptr;
    TMyEdit* EdtRedCause = nullptr;
    QPushButton* BtnRed = nullptr;
    // In-grid editors.
    TMyEditGrid* ClinicChargeItemCode = nullptr;
    TMyComboBox* CbbKind = nullptr;

    // The prescription version of the visit read with the items.
    std::int32_t RecipeVersion() const { return recipe_version_; }

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    void DoAfterSave() override;
    void SaveBill(QPushButton* sender) override;
    void GridSublistEditingDone() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    void ClinicSNSetedValue();
    void ClinicChargeItemCodeChange();
    void ClinicChargeItemCodeSetedValue();
    void BtnRedClick();
    // The bill's due amount (the sum of the lines) and the change, from the line totals.
    void AmountShouldChange();
    void AmountFactChange();

  private:
    bool Refunding() const;
    // Expands the combination chosen on the current line into it and the blank lines after it.
    void ExpandCombination(const QString& code);
    // Whether the visit's prescriptions changed since the items were read.
    bool PrescriptionsChanged();
    std::int32_t ReadRecipeVersion(const QString& clinic_sn) const;
    // The line's text in a column of the current row ("" for null).
    QString LineText(const char* column) const;

    std::int32_t recipe_version_ = 0;
    QString due_shown_;  // the due amount AmountFact was filled with
    std::int64_t invoice_total_ = 0;
};

}  // namespace outpatient
}  // namespace orvane::client
