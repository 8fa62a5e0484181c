// Warehouse receipts (purchases, internal) and issues (returns, internal, losses).

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/utils.h"
#include "client/modules/pharmacy/stock_documents.h"
#include "client/templates/template_common.h"

namespace orvane::client::pharmacy {

namespace {



// Columns that come with the chosen drug.
const char* const kDrugColumns[] = {"名称", "规格型号", "库存单位", "剂型", "零售价格"};

}  // namespace

// One form serves both directions. The side is fixed here and decides object names, labels and
// which controls exist, while the shared members let the other methods treat receipts and issues
// alike.
TFormWarehouseBillDetail::TFormWarehouseBillDetail(bool receipt, QWidget* parent)
    : TFormTmpltDetailMix(parent), receipt_(receipt) {
    setObjectName(receipt ? QStringLiteral("TFormWarehouseInDetailMix") : QStringLiteral("TFormWarehouseOutDetailMix"));
    SublistKeyField = U("编码");
    const auto list = [this](const char* name, const char* label, const char* dict, bool required) {
        auto* c = NewList(PnlInput, name, label, dict, required);
        PlaceInput(c);
        return c;
    };
    BillDate = NewInput<TMyDate>(PnlInput, receipt ? "InDate" : "OutDate", receipt ? "入库日期" : "出库日期", true);
    PlaceInput(BillDate);
    WarehouseKindID = list("WarehouseKindID", "药品类别", "药品类别", true);
    WarehouseID = list("WarehouseID", receipt ? "入库药库" : "出库药库", "药库", true);
    Party = list(receipt ? "Source" : "Destination", receipt ? "入库来源" : "出库去向", "科室", true);
    PersonnelID = list("PersonnelID", "经手人", "药库人员", true);
    if (receipt) {
        // Exists on receipts only, so frReport1GetValue tests the pointer before reading it.
        InvoiceNo = NewInput<TMyEdit>(PnlInput, "InvoiceNo", "发票号码", false);
        PlaceInput(InvoiceNo);
    }
    Memo = NewInput<TMyEdit>(PnlInput, "Memo", "备注", false);
    PlaceInput(Memo, 2);
    // A hidden input that carries the bill's kind; SetCtrls chooses the party dictionary by it and
    // SetGridSublist the default expiry.
    Kind = NewInput<TMyEdit>(PnlInput, "Kind", receipt ? "入库类别" : "出库类别", false);
    Kind->hide();
    if (receipt) {
        // 整单出库: the receipt issued whole to an office.
        CbbDestination = list("CbbDestination", "出库去向", "科室", true);
        DTOutDate = NewInput<TMyDate>(PnlInput, "DTOutDate", "出库日期", true);
        PlaceInput(DTOutDate);
        CbbPersonnelOut = list("CbbPersonnelOut", "出库人", "药库人员", true);
        // These four controls exist on receipts only, and FormShow reveals them only in submit
        // mode.
        BtnOut = new QPushButton(U("整单出库"), PnlInput);
        BtnOut->setObjectName(QStringLiteral("BtnOut"));
        PlaceInput(BtnOut);
        connect(BtnOut, &QPushButton::clicked, this, [this] { BtnOutClick(); });
    }

    DrugCode = new TMyEditGrid(PnlInput);
    DrugCode->setObjectName(QStringLiteral("WarehouseDrugCode"));
    DrugCode->SetLabelCaption(U("编码"));
    // The callback reads the mode and the combo boxes at each search, so a changed kind or
    // warehouse takes effect without binding again.
    BindLookup(DrugCode, receipt ? U("WarehouseDrugCode") : U("WarehouseDrugStock"),
               [this](protocol::TGetSearchParam& p) {
                   p.ActMode = Mode.toStdString();
                   // Receipts offer the bill's kind, issues the batches its warehouse holds.
                   p.Condition2 = (receipt_ ? WarehouseKindID->currentText() : WarehouseID->Key()).toStdString();
               });
    // Runs once a drug has been taken over into the line; that is when an issue checks the batch's
    // expiry.
    DrugCode->OnSetedValue = [this] { DrugCodeSetedValue(); };
    DrugCode->SearchGrid()->SetKeyFields({U("生产企业"), U("库位"), QStringLiteral("WarehouseID")});
    AddGridEditor(DrugCode);
    GridManufacturer = NewList(PnlInput, "GridManufacturer", "生产企业", "生产企业", false);
    AddGridEditor(GridManufacturer);
    GridLocation = NewList(PnlInput, "GridLocation", "库位", "库位", false);
    AddGridEditor(GridLocation);
    GridExpireDate = NewInput<TMyDate>(PnlInput, "GridExpireDate", "有效期", false);
    AddGridEditor(GridExpireDate);

    // The activated signal comes from the user's choice, not from setting an index in code. Code
    // that changes these boxes has to call the refill methods itself.
    connect(WarehouseKindID, &QComboBox::activated, this, [this] { WarehouseKindIDSelect(); });
    connect(WarehouseID, &QComboBox::activated, this, [this] { FillLocations(); });
}

void TFormWarehouseBillDetail::FormShow() {
    const TStockList* def = ListOf(this);
    if (def) ReportName = def->ReportName;
    TFormTmpltDetailMix::FormShow();
    const bool submit = Mode == QLatin1String("ActSubmit");
    if (receipt_) {
        // The pointers are touched only on a receipt, as an issue never creates them.
        for (QWidget* w : std::initializer_list<QWidget*>{CbbDestination, DTOutDate, CbbPersonnelOut, BtnOut})
            w->setVisible(submit);
    }
    // Everything below relies on the receipt's issue controls. That holds because the warehouse
    // lists offer the submit action for purchase receipts only.
    if (!submit) return;
    // The receipt as it is; only what the issue needs can be filled.
    LockInputs(PnlInput);
    LockInputs(PnlBtns);
    LockInputs(this);
    // Has to follow the locking, which covers the panel these controls stand on; the other way
    // round nothing could be filled in.
    for (QWidget* w : std::initializer_list<QWidget*>{CbbDestination, DTOutDate, CbbPersonnelOut, BtnOut})
        w->setEnabled(true);
    // Uses DBDate when it is set, and otherwise asks for the date with GetDBDate.
    DTOutDate->SetDate(DateOf(DBDate > 0 ? DBDate : GetDBDate()));
    CbbPersonnelOut->SetKey(Q(LoginInfo.PersonnelID));
}

// Presets the kind from the list the form was opened from, the bill date and the logged-in person.
// Without such a list the kind stays empty.
void TFormWarehouseBillDetail::PresetCtrls() {
    const TStockList* def = ListOf(this);
    Kind->setText(def ? def->Kind : QString());
    BillDate->SetDate(DateOf(DBDate > 0 ? DBDate : GetDBDate()));
    PersonnelID->SetKey(Q(LoginInfo.PersonnelID));
}

void TFormWarehouseBillDetail::SetCtrls() {
    const TStockList* def = ListOf(this);
    // A kind already present wins; the list's kind only fills an empty one.
    if (def && Kind->text().isEmpty()) Kind->setText(def->Kind);
    // Purchases come from suppliers and returns go back to them; everything else is an office.
    const QString kind = Kind->text();
    Party->SetFieldName(kind == U("采购入库") || kind == U("退货出库") ? U("供应商") : U("科室"));
    // The key is taken before the list is refilled from another dictionary. If the box has none,
    // the value stored in the record is used, so a supplier missing from the office list is not
    // lost.
    const QString key = Party->Key().isEmpty() ? RecordText(BDSDetail, receipt_ ? "Source" : "Destination") : Party->Key();
    FillDictCombos(Party);
    Party->SetKey(key);
    // Needs the dictionary chosen above, because FillParties leaves a supplier list untouched.
    FillParties();
    FillLocations();
    // Comes last, as loading the lines uses the kind and the manufacturer and location names
    // prepared before.
    SetGridSublist();
}

void TFormWarehouseBillDetail::WarehouseKindIDSelect() {
    // A kind has warehouses of its own.
    WarehouseID->SetFieldName(WarehouseKindID->currentText() + U("药库"));
    // The dictionary is named after the kind, so 西药 reads 西药药库.
    FillDictCombos(WarehouseID);
    // The first warehouse is preselected. This raises no activated signal, so the locations are
    // refilled explicitly below.
    if (WarehouseID->count() > 0) WarehouseID->setCurrentIndex(0);
    FillParties();
    FillLocations();
}

void TFormWarehouseBillDetail::FillParties() {
    // Western and patent drugs never go to the herbal pharmacy, herbs never to the western one.
    const QString kind = WarehouseKindID->currentText();
    // Gives the one pharmacy to leave out: 中草药 drops 西药房, 西药 and 中成药 drop 中草药房, and other kinds
    // drop nothing.
    const QString drop = kind == U("中草药") ? U("西药房") : (kind == U("西药") || kind == U("中成药")) ? U("中草药房") : QString();
    for (TMyComboBox* c : {Party, CbbDestination}) {
        // Skips the destination an issue does not have, and a party that lists suppliers.
        if (!c || c->FieldName() != U("科室")) continue;
        const QString key = c->Key();
        // Refilling before removing brings back a pharmacy that was dropped for the kind chosen
        // earlier.
        FillDictCombos(c);
        if (!drop.isEmpty()) {
            const int i = c->findText(drop);
            if (i >= 0) c->removeItem(i);
        }
        c->SetKey(key);
    }
}

void TFormWarehouseBillDetail::FillLocations() {
    // Each warehouse has a location dictionary named after it; with no warehouse chosen the
    // general 库位 is used.
    GridLocation->SetFieldName(WarehouseID->currentText().isEmpty() ? U("库位") : WarehouseID->currentText() + U("库位"));
    FillDictCombos(GridLocation);
    FillDictCombos(GridManufacturer);
    // The grid shows names taken from these lists, so they must be passed on again after each
    // refill.
    ShowNames();
}

// Columns the grid does not have are passed over, so this may run before the lines are loaded;
// SetGridSublist calls it again afterwards.
void TFormWarehouseBillDetail::ShowNames() {
    if (auto c = GridSublist->ColumnByField(U("生产企业"))) c->SetDisplayNames(GridManufacturer->Names());
    if (auto c = GridSublist->ColumnByField(U("库位"))) c->SetDisplayNames(GridLocation->Names());
}

// The order of the steps matters at month ends. One month and one day from 30 January gives 28
// February and then 1 March in a common year, while adding the day first would end on 28 February.
QString TFormWarehouseBillDetail::DefaultExpiry() const {
    return DateOf(DBDate > 0 ? DBDate : GetDBDate())
        .addYears(CommonSets.ExpireYear)
        .addMonths(CommonSets.ExpireMonth)
        .addDays(CommonSets.ExpireDay)
        .toString(QStringLiteral("yyyy-MM-dd"));
}

void TFormWarehouseBillDetail::SetGridSublist() {
    const TStockList* def = ListOf(this);
    // Without a list definition the side decides the item set. The lines are those of RecordID.
    SublistParam = {(def ? def->ItemSet : (receipt_ ? U("WarehouseIn") : U("WarehouseOut"))).toStdString(),
                    RecordID.toStdString(), "", ""};
    try {
        LoadSublist();
        const bool purchase = Kind->text() == U("采购入库");
        const std::string expiry = DefaultExpiry().toStdString();
        // Filler lines of a purchase start with the default expiry; for other kinds the date is
        // left alone. Both values are captured by copy.
        AppendFillerLines([purchase, expiry](protocol::TDataSet& line) {
            if (purchase) line.SetString(line.ColumnIndex("有效期"), expiry);
        });
        // These values come with the drug code, so typing over them is blocked; columns the grid
        // lacks are skipped.
        for (const char* c : kDrugColumns)
            if (auto column = GridSublist->ColumnByField(U(c))) column->SetReadOnly(true);
        ShowNames();
        GridSublist->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormWarehouseBillDetail::DrugCodeSetedValue() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    if (receipt_ || ds.IsEmpty()) return;
    // An expired batch leaves the warehouse only when the keeper says so.
    const QString expiry = RecordText(ds, "有效期");
    // A missing or unreadable date is not valid and therefore raises no question.
    const QDate date = QDate::fromString(expiry, QStringLiteral("yyyy-MM-dd"));
    const QDate today = DateOf(DBDate > 0 ? DBDate : GetDBDate());
    // The question appears only for a date before today; a batch expiring today passes without
    // one. Answering no clears the line.
    if (date.isValid() && date < today &&
        !ConfirmBox(U("批号") + RecordText(ds, "批号") + U("已过有效期（") + expiry + U("），确定出库吗？")))
        MenuItemClearLineClick();
}

void TFormWarehouseBillDetail::BtnOutClick() {
    // Nothing is issued until the inputs on the panel are valid.
    if (!InputsValid(PnlInput)) return;
    try {
        BuyToOut(DTOutDate->text().toStdString(), KeyValue.toStdString(), CbbDestination->Key().toStdString(),
                 CbbPersonnelOut->Key().toStdString());
    } catch (const std::exception& e) {
        // On failure the form stays open with its inputs, so the issue can be tried again.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("已生成内部出库单"));
    // The page may be gone by now. If it is still there, its list is searched again before this
    // form closes.
    if (PageForm) PageForm->ActSearchExecute();
    close();
}

void TFormWarehouseBillDetail::BtnPrintClick() {
    try {
        protocol::TGetRsParam p;
        p.RsName = receipt_ ? "WarehouseInPrint" : "WarehouseOutPrint";
        // A bill without a record yet asks for MainID=0, which keeps the condition complete when
        // RecordID is empty.
        p.SearchStr = ("where MainID=" + (RecordID.isEmpty() ? QStringLiteral("0") : RecordID)).toStdString();
        p.ParamTop = "-1";
        BDSReport.LoadFrom(GetRs(p).Stream);
    } catch (const std::exception& e) {
        // Drops the data of an earlier print, and the return below keeps the template from
        // printing after a failed load.
        BDSReport.Clear();
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The template prints from BDSReport, so it is called only after the load has succeeded.
    TFormTmpltDetailMix::BtnPrintClick();
}

bool TFormWarehouseBillDetail::frReport1GetValue(const QString& name, QString& value) {
    // The side's word is put before the shared names: a receipt answers 入库日期 and 入库药库, an issue
    // 出库日期 and 出库药库.
    const QString dir = receipt_ ? U("入库") : U("出库");
    const std::pair<QString, QString> values[] = {
        {U("药品类别"), WarehouseKindID->currentText()},
        {dir + U("日期"), BillDate->text()},
        {dir + U("药库"), WarehouseID->currentText()},
        {receipt_ ? U("入库来源") : U("出库去向"), Party->currentText()},
        {U("经手人"), PersonnelID->currentText()},
        {U("发票号码"), InvoiceNo ? InvoiceNo->text() : QString()},
        {U("单号"), KeyValue},
        {U("打印日期"), DayText(GetDBDate())},
    };
    // The first equal name answers, even with an empty text such as the invoice number of an
    // issue. Unknown names go to the template.
    for (const auto& [key, v] : values) {
        if (name == key) {
            value = v;
            return true;
        }
    }
    return TFormTmpltDetailMix::frReport1GetValue(name, value);
}

}  // namespace orvane::client::pharmacy
