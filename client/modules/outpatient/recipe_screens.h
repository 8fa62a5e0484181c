#pragma once
// Prescriptions and dispensing: one list class and one bill form for the four functions
// "西药处方", "中草药处方" (writing prescriptions) and "西药发药", "中草药发药" (dispensing the paid
// ones), each chosen by the function's caption.

#include <QAction>
#include <QPushButton>

#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_page.h"

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;
class TMyEditGrid;
class TMyLabel;

namespace outpatient {

// What a function caption asks for.
struct TRecipeFunction {
    bool Herb = false;        // "中草药…" rather than "西药…"
    bool Dispensing = false;  // "…发药" rather than "…处方"

    static TRecipeFunction Of(const QString& caption);
    QString PageName() const;
    QString RecipeKind() const;  // "西成药处方" or "中草药处方"
    QString ItemSet() const;     // "ClinicRecipe" or "ClinicHerbRecipe"
};

class TFormClinicRecipePage : public TFormTmpltPage {
    Q_OBJECT
  public:
    explicit TFormClinicRecipePage(QWidget* parent = nullptr);

    // "发药": opens the prescription for dispensing (mode "ActSend").
    QAction* ActSend = nullptr;

    TRecipeFunction Function() const { return TRecipeFunction::Of(windowTitle()); }
    void ActCorExecute() override;
    void ActDelExecute() override;
    void ActSendExecute();
    void SetPageFormat() override;

  protected:
    void FormShow() override;

  private:
    // Reloads the list and finds the current record again; false when it is gone.
    bool Reload();
    QString Current(const char* column) const;
};

class TFormClinicRecipeDetailMix : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormClinicRecipeDetailMix(QWidget* parent = nullptr);

    TRecipeFunction Function() const { return TRecipeFunction::Of(PageCaption); }

    // ---- Header.
    TMyEditGrid* ClinicSN = nullptr;
    TMyDate* RecipeDate = nullptr;
    TMyLabel *LblSN = nullptr, *LblName = nullptr, *LblSex = nullptr, *LblAge = nullptr,
             *LblAddress = nullptr, *LblRegisterOffice = nullptr, *LblRegisterDoctor = nullptr;
    TMyComboBox *OfficeID = nullptr, *DoctorID = nullptr, *PersonnelID = nullptr,
                *SenderID = nullptr;
    TMyEdit *Diagnosis = nullptr, *Pairs = nullptr, *Memo = nullptr;
    QPushButton* BtnSetPairs = nullptr;
    // Hidden: the prescription's markers.
    TMyEdit *IsFinish = nullptr, *RecipeKind = nullptr, *IsSend = nullptr, *VerNo = nullptr;
    // Registering a walk-in patient.
    TMyEdit* EdtName = nullptr;
    TMyComboBox *CbbSex = nullptr, *CbbGHY = nullptr;
    QPushButton* BtnGh = nullptr;
    QPushButton* BtnSend = nullptr;
    // The drug of a line, in the grid.
    TMyEditGrid* RecipeDrugCode = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    void DoAfterSave() override;
    // "完成" and "临时保存": the markers and the version, then the bill's save.
    void SaveBill(QPushButton* sender) override;
    bool frReport1GetValue(const QString& name, QString& value) override;

    void ClinicSNChange();
    void ClinicSNSetedValue();
    void OfficeIDSelect();
    void RecipeDrugCodeChange();
    void RecipeDrugCodeSetedValue();
    void BtnSetPairsClick();
    void BtnGhClick();
    void BtnSendClick();

  protected:
    void FormShow() override;
    // The filled lines, as the prescription prints them.
    report::TReportData ReportData() override;

  private:
    void BuildInputs();
    TMyLabel* AddLabel(const char* name, const QString& caption);
    // Fills the doctor list with the chosen office's doctors and selects the key.
    void FillDoctors(const QString& key);
    // The stored record's value ("" while adding).
    QString Stored(const char* column) const;
    bool Adding() const;
};

}  // namespace outpatient
}  // namespace orvane::client
