#pragma once
// The order book of a stay: long-term and temporary orders and the requests to the
// medical-technology departments, proofread, ended one by one or all at once; order lines entered
// with their look-ups by kind, grouped by level and checked before they are stored.

#include <QAction>

#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_page.h"

class QGroupBox;
class QRadioButton;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEditGrid;

namespace inpatient {
class TStayPicker;
}

namespace orders {

class TFormDABookPage : public TFormTmpltPage {
    Q_OBJECT
  public:
    // function: the function that opened the list ("长期医嘱登记", "临时医嘱登记", "医技申请").
    explicit TFormDABookPage(const QString& function, QWidget* parent = nullptr);

    QString Function;
    QWidget* PnlInput = nullptr;
    inpatient::TStayPicker* Stay = nullptr;
    QGroupBox* RgRange = nullptr;
    QAction *ActProofread = nullptr, *ActEnd = nullptr, *ActEndAll = nullptr;

    // The range chosen in RgRange ("本用户", "未校对", ..., "所有").
    QString Range() const;
    void SetRange(const QString& range);
    // The stay's orders in the chosen range; the stay is required.
    void RefreshList();

    void ActAddExecute() override;
    void ActCorExecute() override;
    void ActDelExecute() override;
    void ActProofreadExecute();
    void ActEndExecute();
    void ActEndAllExecute();
    void SetPageFormat() override;

  protected:
    void FormShow() override;

  private:
    // Refuses when the stay left the hospital (the message given); true when refused.
    bool Discharged(const QString& message);
    QString Current(const char* column) const;
    QList<QRadioButton*> ranges_;
};

class TFormDABookDetailMix : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormDABookDetailMix(const QString& function, QWidget* parent = nullptr);

    QString Function;
    inpatient::TStayPicker* Stay = nullptr;  // its look-up is ESSn
    TMyComboBox* PersonnelID = nullptr;
    TMyDate* AdviceDate = nullptr;
    // In-grid editors.
    TMyEditGrid *EditGridInGrid = nullptr, *EditGridExecFreq = nullptr;
    TMyComboBox *CbbFeeFlag = nullptr, *CbbDoctor = nullptr, *CbbKind = nullptr, *CbbLevel = nullptr,
                *CbbAdministrationMethod = nullptr;
    TMyDate *DTBeginInGrid = nullptr, *DTEndInGrid = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    // The seven checks and the written fields of every line, then the template's save.
    void SaveBill(QPushButton* sender) override;

    void EditGridInGridChange();
    void EditGridInGridSetedValue();
    void EditGridExecFreqSetedValue();

  protected:
    void FormShow() override;

  private:
    QString LineText(const char* column) const;
    // Puts the combination's items into the current line and the blank lines after it.
    void ExpandCombination(const QString& code);
    // Fills the blank lines with the defaults of a new order.
    void LineDefaults(protocol::TDataSet& ds);
    QString stay_doctor_;
};

}  // namespace orders
}  // namespace orvane::client
