#pragma once
// The documents of the warehouse, the pharmacies and prices: one list class per document family,
// configured by the function and module it was opened for (TStockList), and the forms the
// lists open. A form reads what it works on (item set, kind, pharmacy) from its list.

#include <QPointer>
#include <vector>

#include "client/modules/pharmacy/pharmacy_names.h"
#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_page.h"

class QPushButton;

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;
class TMyEditGrid;

namespace pharmacy {

// A state in which a list refuses to correct or delete a row.
struct TListRefusal {
    bool Correct;  // false: deleting
    QString Column;
    QString Value;
    QString Message;
};

// What a document list and its forms work with.
struct TStockList {
    QString PageClass;
    QString PageName;
    QString SheetName;
    QString DetailKeyField;
    QString ExtraWhere;
    QString ItemSet;     // "GetSublist"/"UpdateRs" name of the lines
    QString InitSet;     // "InitRs" name (stocktakes, closings, price adjustments)
    QString Kind;        // the document's Kind ("采购入库", "内部出库", "盘点", "日结", ...)
    QString ReportName;  // its layout
    bool Confirm = false;  // a pharmacy confirms a warehouse bill
    bool Submit = false;   // "整单出库" offered
    TPharmacy Pharmacy;
    std::vector<TListRefusal> Refusals;
    TDetailFormClass Detail;
};

// The list configuration of a page class opened for a function under a module; the PageClass
// stays empty when the class does not serve that function.
TStockList StockList(const QString& page_class, const QString& function, const QString& module);

class TFormStockPage : public TFormTmpltPage {
    Q_OBJECT
  public:
    explicit TFormStockPage(TStockList def, QWidget* parent = nullptr);

    const TStockList& Def() const { return def_; }
    void ActCorExecute() override;
    void ActDelExecute() override;
    void SetPageFormat() override;

  protected:
    void FormShow() override;

  private:
    // False (message shown) when the row, read again, is in a state that refuses the action.
    bool Allowed(bool correct);
    TStockList def_;
};

// The list a form was opened from.
const TStockList* ListOf(const TFormTmpltDetail* form);

// ---- Warehouse receipts and issues.
class TFormWarehouseBillDetail : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormWarehouseBillDetail(bool receipt, QWidget* parent = nullptr);

    TMyComboBox* WarehouseKindID = nullptr;
    TMyComboBox* WarehouseID = nullptr;
    TMyComboBox* Party = nullptr;  // Source of a receipt, Destination of an issue
    TMyComboBox* PersonnelID = nullptr;
    TMyEdit* InvoiceNo = nullptr;
    TMyEdit* Memo = nullptr;
    TMyEdit* Kind = nullptr;
    TMyDate* BillDate = nullptr;  // InDate or OutDate
    // 整单出库.
    TMyComboBox* CbbDestination = nullptr;
    TMyDate* DTOutDate = nullptr;
    TMyComboBox* CbbPersonnelOut = nullptr;
    QPushButton* BtnOut = nullptr;
    // In-grid editors.
    TMyEditGrid* DrugCode = nullptr;
    TMyComboBox* GridManufacturer = nullptr;
    TMyComboBox* GridLocation = nullptr;
    TMyDate* GridExpireDate = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;
    void BtnOutClick();
    void WarehouseKindIDSelect();
    void DrugCodeSetedValue();
    // The expiry date a new purchase line starts with: today plus the common settings.
    QString DefaultExpiry() const;

  protected:
    void FormShow() override;

  private:
    void FillParties();
    void FillLocations();
    void ShowNames();
    bool receipt_;
};

// ---- Pharmacy bills: a confirmed warehouse bill, or the pharmacy's own receipt or issue.
class TFormPharmacyBillDetail : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormPharmacyBillDetail(bool receipt, QWidget* parent = nullptr);

    TMyEditGrid* DrugCode = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    void SaveBill(QPushButton* sender) override;

  protected:
    void FormShow() override;

  private:
    void BuildInputs(const TStockList& def);
    void Confirm();
    bool receipt_;
    bool built_ = false;
};

// ---- Stocktakes and price adjustments: documents whose lines the server fills.
class TFormStockInitDetail : public TFormTmpltDetailMixInit {
    Q_OBJECT
  public:
    enum class Family { Check, Price };
    TFormStockInitDetail(Family family, QWidget* parent = nullptr);

    TMyEdit* IsFinish = nullptr;
    TMyComboBox* Store = nullptr;  // warehouse, drug kind or item kind

    void PresetCtrls() override;
    void SetCtrls() override;
    void SetGridSublist() override;
    void BtnLoadClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    void FormShow() override;

  private:
    void BuildInputs(const TStockList& def);
    bool Finished() const;
    Family family_;
    bool built_ = false;
};

// ---- Daily closings: a stocktake that books no difference, finished at once.
class TFormCheckDayDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormCheckDayDetail(QWidget* parent = nullptr);

    TMyEdit* IsFinish = nullptr;
    TMyComboBox* Store = nullptr;

    void PresetCtrls() override;
    void SaveClosing();

  protected:
    void FormShow() override;

  private:
    void BuildInputs(const TStockList& def);
    bool built_ = false;
};

// Whether a stocktake of the store (warehouse ID or drug kind ID) is open, as the list's family
// asks it.
bool StocktakeOpen(const TStockList& def, const QString& store_key);
// Drops the kinds a pharmacy does not keep from a drug-kind list.
void KeepKinds(TMyComboBox* kinds, const QStringList& keep);

}  // namespace pharmacy
}  // namespace orvane::client
