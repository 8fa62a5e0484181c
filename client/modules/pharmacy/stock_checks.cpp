// Stocktakes, daily closings and price adjustments: the server fills their lines from the books
// ("InitRs"); a stocktake books its counted differences, a price adjustment its new prices, once
// finished.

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



// The sheet name alone decides. Callers test this before looking at the pharmacy Prefix.
bool IsWarehouse(const TStockList& def) { return def.SheetName == U("WarehouseCheck"); }

// The store a stocktake or closing counts: a warehouse, or a pharmacy's drug kind.
TMyComboBox* NewStore(QWidget* parent, const TStockList& def) {
    // The object name matters later: the FormShow methods narrow the list to the pharmacy's kinds
    // only when it is called "DrugKindID".
    if (IsWarehouse(def)) return NewList(parent, "WarehouseID", "药库", "药库", true);
    return NewList(parent, "DrugKindID", "药品类别", "药品类别", true);
}

// What a price adjustment prices: the kind list, its caption, the line's key.
struct TPriced {
    const char* Kind;
    const char* Caption;
    const char* KeyField;
    const char* Price;
};
// Picks by sheet name, with drugs as the fallback. "PriceBed", for example, lists 床位类别, keys its
// lines by 床位编号 and lets 价格 be typed.
TPriced PricedOf(const TStockList& def) {
    if (def.SheetName == U("PriceStuff")) return {"材料类别", "材料类别", "材料编码", "零售价格"};
    if (def.SheetName == U("PriceBed")) return {"床位类别", "床位类别", "床位编号", "价格"};
    if (def.SheetName == U("PriceCharge")) return {"项目类别", "项目类别", "项目编码", "价格"};
    return {"药品类别", "药品类别", "药品编码", "零售价格"};
}

}  // namespace

// The warehouse is ruled out first, since an empty Prefix means the ward only among pharmacies.
// Errors from the server calls are not caught here; both callers catch them and stop.
bool StocktakeOpen(const TStockList& def, const QString& store_key) {
    const std::string key = store_key.toStdString();
    if (IsWarehouse(def)) return IsWarehouseChecking(key);
    if (def.Pharmacy.Prefix.isEmpty()) return IsWardDrugstoreChecking(key);
    return IsClinicDrugstoreChecking(key);
}

// ---- Stocktakes and price adjustments.

TFormStockInitDetail::TFormStockInitDetail(Family family, QWidget* parent)
    : TFormTmpltDetailMixInit(parent), family_(family) {}

// Runs once, from the first FormShow. Both families share the operator, memo and finish inputs;
// the date, the store list and the key of the lines differ.
void TFormStockInitDetail::BuildInputs(const TStockList& def) {
    built_ = true;
    const bool check = family_ == Family::Check;
    const QString store_class = IsWarehouse(def)               ? U("Warehouse")
                                : def.Pharmacy.Prefix.isEmpty() ? U("WardDrugstore")
                                                                : U("ClinicDrugstore");
    // A ward stocktake becomes "TFormWardDrugstoreCheckDetailMixInit"; a price adjustment takes
    // the sheet name instead, as in "TFormPriceBedDetailMixInit".
    setObjectName(check ? U("TForm") + store_class + U("CheckDetailMixInit")
                        : U("TForm") + def.SheetName + U("DetailMixInit"));
    ReportName = def.ReportName;
    if (check) {
        PlaceInput(NewInput<TMyDate>(PnlInput, "CheckDate", "日期", true));
        Store = NewStore(PnlInput, def);
        NewInput<TMyEdit>(PnlInput, "Kind", "盘点类别", false)->hide();
        SublistKeyField = U("编码");
    } else {
        const TPriced p = PricedOf(def);
        PlaceInput(NewInput<TMyDate>(PnlInput, "PriceDate", "调价日期", true));
        // Named KindID rather than DrugKindID, so FormShow leaves its items alone and a price
        // adjustment offers every kind.
        Store = NewList(PnlInput, "KindID", p.Caption, p.Kind, true);
        SublistKeyField = U(p.KeyField);
    }
    PlaceInput(Store);
    auto* person = NewList(PnlInput, "PersonnelID", "操作员", "", true);
    // The pharmacy's own staff list is used for pharmacy stocktakes only; warehouse stocktakes and
    // all price adjustments take the general 人员 list.
    person->SetFieldName(IsWarehouse(def) || !check ? U("人员") : def.Pharmacy.Staff);
    PlaceInput(person);
    PlaceInput(NewInput<TMyEdit>(PnlInput, "Memo", "备注", false), 2);
    IsFinish = NewInput<TMyEdit>(PnlInput, "IsFinish", "完成状态", false);
    IsFinish->hide();
    // The base class gets the same hidden input as its finish marker, so both work on one value.
    FinishMarker = IsFinish;
    PlaceInput(BtnLoad);
}

void TFormStockInitDetail::FormShow() {
    const TStockList* def = ListOf(this);
    if (def && !built_) BuildInputs(*def);
    TFormTmpltDetailMixInit::FormShow();
    if (def && Store->objectName() == QLatin1String("DrugKindID")) {
        // Narrowing the list can change the selection, so the key is saved before and restored
        // after.
        const QString key = Store->Key();
        KeepKinds(Store, def->Pharmacy.Kinds);
        Store->SetKey(key);
    }
    // Runs after the base FormShow, so that hiding the buttons and locking the grid has the last
    // word for a finished document.
    if (!Finished()) return;
    // A finished document is read only.
    if (family_ == Family::Price) ShowMessage(U("调价已完成，不能修改"));
    BtnSave->hide();
    BtnTmpSave->hide();
    GridSublist->SetEditable(false);
}

// Reads the data set, not the hidden input, so a changed input does not count until it is written
// to the record. An empty data set gives "" and counts as unfinished.
bool TFormStockInitDetail::Finished() const { return RecordText(BDSDetail, "IsFinish") == QStringLiteral("1"); }

void TFormStockInitDetail::PresetCtrls() {
    const TStockList* def = ListOf(this);
    const QDate today = DateOf(DBDate > 0 ? DBDate : GetDBDate());
    // A form has just one of the two date inputs, depending on its family; the other search
    // returns null and is passed over.
    for (const char* name : {"CheckDate", "PriceDate"})
        if (auto* d = PnlInput->findChild<TMyDate*>(QString::fromLatin1(name))) d->SetDate(today);
    if (auto* kind = PnlInput->findChild<TMyEdit*>(QStringLiteral("Kind")); kind && def) kind->setText(def->Kind);
    if (auto* person = PnlInput->findChild<TMyComboBox*>(QStringLiteral("PersonnelID")))
        person->SetKey(Q(LoginInfo.PersonnelID));
    // A new document starts unfinished, which keeps its lines open for typing.
    IsFinish->setText(QStringLiteral("0"));
}

void TFormStockInitDetail::SetCtrls() {
    // The store is chosen once: the lines are its books.
    Store->setEnabled(Mode == QLatin1String("ActAdd"));
    SetGridSublist();
}

void TFormStockInitDetail::SetGridSublist() {
    const TStockList* def = ListOf(this);
    // An ID that is empty or "0" means the document is not stored yet, so there are no lines to
    // ask for.
    if (!def || RecordID.isEmpty() || RecordID == QStringLiteral("0")) return;
    SublistParam = {def->ItemSet.toStdString(), RecordID.toStdString(), SublistSearch.toStdString(), ""};
    try {
        LoadSublist();
        // Only the counted quantity, or the new price, is typed.
        const QString editable = family_ == Family::Check ? U("盘点数量") : U(PricedOf(*def).Price);
        for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
            TGridColumn c = GridSublist->Column(i);
            // A finished document locks every column. Otherwise one stays open: 盘点数量 in a
            // stocktake, or the price column from PricedOf, such as 零售价格 for drugs.
            c.SetReadOnly(Finished() || c.FieldName() != editable);
        }
        GridSublist->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Validates the inputs first, because the store key is needed for the check that follows. Only
// stocktakes are held back by one already open for the same store; price adjustments go straight
// to loading.
void TFormStockInitDetail::BtnLoadClick() {
    const TStockList* def = ListOf(this);
    if (!def || !InputsValid(PnlInput)) return;
    if (family_ == Family::Check) {
        try {
            if (StocktakeOpen(*def, Store->Key())) {
                ShowMessage(U("当前正在盘点，不能新增盘点"));
                return;
            }
        } catch (const std::exception& e) {
            // If the question cannot be answered, nothing is loaded, so an error never counts as
            // "no stocktake open".
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
    }
    // InitSet names the set the server fills the lines from.
    LoadDocument(def->InitSet, IsFinish);
}

bool TFormStockInitDetail::frReport1GetValue(const QString& name, QString& value) {
    // The whole table is built on each call, before the name is compared. 药品类别 and 药库 both give
    // the text of Store, since a form has one store list; the date is empty on a price adjustment,
    // which has no CheckDate.
    const std::pair<const char*, QString> values[] = {
        {"药品类别", Store->currentText()},
        {"药库", Store->currentText()},
        {"日期", PnlInput->findChild<TMyDate*>(QStringLiteral("CheckDate"))
                     ? PnlInput->findChild<TMyDate*>(QStringLiteral("CheckDate"))->text()
                     : QString()},
        {"操作员", PnlInput->findChild<TMyComboBox*>(QStringLiteral("PersonnelID"))->currentText()},
        {"备注", PnlInput->findChild<TMyEdit*>(QStringLiteral("Memo"))->text()},
        {"盘点单号", KeyValue},
    };
    for (const auto& [key, v] : values) {
        if (name == U(key)) {
            value = v;
            return true;
        }
    }
    // Names not in the table are left to the base class.
    return TFormTmpltDetailMixInit::frReport1GetValue(name, value);
}

// ---- Daily closings.

TFormCheckDayDetail::TFormCheckDayDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    // A closing is added, filled and finished in one go.
    disconnect(BtnSave, nullptr, this, nullptr);
    // The disconnect before this removes every BtnSave connection to this form. Without it a
    // handler connected by the base class would run as well as SaveClosing on each click.
    connect(BtnSave, &QPushButton::clicked, this, [this] { SaveClosing(); });
}

// Called once, from the first FormShow. It creates the same hidden Kind and IsFinish inputs as a
// stocktake, but no load button, because SaveClosing fills the lines itself.
void TFormCheckDayDetail::BuildInputs(const TStockList& def) {
    built_ = true;
    const QString store_class = IsWarehouse(def)               ? U("Warehouse")
                                : def.Pharmacy.Prefix.isEmpty() ? U("WardDrugstore")
                                                                : U("ClinicDrugstore");
    setObjectName(U("TForm") + store_class + U("CheckDayDetail"));
    PlaceInput(NewInput<TMyDate>(PnlInput, "CheckDate", "日期", true));
    Store = NewStore(PnlInput, def);
    PlaceInput(Store);
    auto* person = NewList(PnlInput, "PersonnelID", "操作员", "", true);
    // A warehouse closing offers 药库人员, unlike the warehouse stocktake, which offers 人员.
    person->SetFieldName(IsWarehouse(def) ? U("药库人员") : def.Pharmacy.Staff);
    PlaceInput(person);
    PlaceInput(NewInput<TMyEdit>(PnlInput, "Memo", "备注", false), 2);
    NewInput<TMyEdit>(PnlInput, "Kind", "盘点类别", false)->hide();
    IsFinish = NewInput<TMyEdit>(PnlInput, "IsFinish", "完成状态", false);
    IsFinish->hide();
}

void TFormCheckDayDetail::FormShow() {
    const TStockList* def = ListOf(this);
    if (def && !built_) BuildInputs(*def);
    TFormTmpltDetail::FormShow();
    if (def && Store && Store->objectName() == QLatin1String("DrugKindID")) KeepKinds(Store, def->Pharmacy.Kinds);
}

// Also called by SaveClosing after a successful add, to fill the emptied form for the next
// closing.
void TFormCheckDayDetail::PresetCtrls() {
    const TStockList* def = ListOf(this);
    if (auto* d = PnlInput->findChild<TMyDate*>(QStringLiteral("CheckDate")))
        d->SetDate(DateOf(DBDate > 0 ? DBDate : GetDBDate()));
    if (auto* kind = PnlInput->findChild<TMyEdit*>(QStringLiteral("Kind")); kind && def) kind->setText(def->Kind);
    if (auto* person = PnlInput->findChild<TMyComboBox*>(QStringLiteral("PersonnelID")))
        person->SetKey(Q(LoginInfo.PersonnelID));
    if (IsFinish) IsFinish->setText(QStringLiteral("0"));
}

// Stores the closing as unfinished, lets the server fill its lines, then reads the record back and
// corrects it to finished. The order matters: InitRs needs the ID that the add returns, and the
// finish mark is set only once the lines exist.
void TFormCheckDayDetail::SaveClosing() {
    const TStockList* def = ListOf(this);
    if (!def || !InputsValid(PnlInput)) return;
    try {
        // An open stocktake of the same store blocks the closing before anything is written.
        if (StocktakeOpen(*def, Store->Key())) {
            ShowMessage(U("当前正在盘点，不能日结"));
            return;
        }
        IsFinish->setText(QStringLiteral("0"));
        WriteRecord();
        const TAddSheetAnswer answer =
            AddSingleSheet({LoginInfo.LoginName, SheetName.toStdString(), std::string("0"), BDSDetail.SaveToBytes()});
        // The ID serves the calls that follow; until now the closing was sent under "0".
        RecordID = Q(answer.ID);
        KeyValue = Q(answer.SN);
        // The books of the day: counted = book quantity.
        InitRs({def->InitSet.toStdString(), RecordID.toStdString()});
        // Replaces the local record with the stored one, so that the correction below is made on
        // the row as the server holds it.
        BDSDetail.LoadFrom(GetSingleSheet(SheetName.toStdString(), RecordID.toStdString()));
        // Set after the reload, which would otherwise leave the record with the "0" that was
        // stored first.
        IsFinish->setText(QStringLiteral("1"));
        WriteRecord();
        CorSingleSheet({LoginInfo.LoginName, SheetName.toStdString(), RecordID.toStdString(), BDSDetail.SaveToBytes()});
    } catch (const std::exception& e) {
        // An error can strike while the data set is still in an edit; cancelling brings it back to
        // Browse so that a later attempt can start.
        if (BDSDetail.State() != protocol::TDataSetState::Browse) BDSDetail.Cancel();
        ShowError(TranslateSaveError(QString::fromUtf8(e.what())));
        return;
    }
    ShowMessage(LanguageTexts.Template.Saved);
    if (PageForm) PageForm->RefreshAt(RecordID);
    // When adding, the form stays open for another closing: inputs are emptied, the record "0" is
    // loaded as a blank, and the presets come last so that they are not wiped. In other modes it
    // closes.
    if (Mode == QLatin1String("ActAdd")) {
        ResetInputs(PnlInput);
        BDSDetail.LoadFrom(GetSingleSheet(SheetName.toStdString(), "0"));
        PresetCtrls();
    } else {
        close();
    }
}

}  // namespace orvane::client::pharmacy
