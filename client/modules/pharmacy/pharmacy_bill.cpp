// Pharmacy bills: confirming a warehouse bill (the warehouse's issue to the pharmacy, or its
// receipt of what the pharmacy returns), and the pharmacy's own internal receipts, issues and
// losses.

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


// The stock a pharmacy's look-up shows ("DrugstoreCode" Condition2).
QString StoreOf(const TPharmacy& p) {
    // An empty Prefix marks the ward pharmacy, so it is tested first. A clinic pharmacy with
    // Variant "Xyf" gives "Xyf", and one without a variant gives "Clinic".
    if (p.Prefix.isEmpty()) return U("Ward");
    return p.Variant.isEmpty() ? U("Clinic") : p.Variant;
}

}  // namespace

void KeepKinds(TMyComboBox* kinds, const QStringList& keep) {
    // An empty list stands for every kind, so nothing is removed. Without this return the loop
    // would empty the combo box.
    if (keep.isEmpty()) return;
    // Runs from the last item down, because removing an item shifts the ones after it; counting
    // upwards would skip the item that moves into the freed place.
    for (int i = kinds->count() - 1; i >= 0; --i)
        if (!keep.contains(kinds->itemText(i))) kinds->removeItem(i);
}

TFormPharmacyBillDetail::TFormPharmacyBillDetail(bool receipt, QWidget* parent)
    : TFormTmpltDetailMix(parent), receipt_(receipt) {
    SublistKeyField = U("编码");
}

// Creates one of two input sets, chosen by def.Confirm. FormShow calls it on the first showing
// only, with built_ as the guard, since a second run would add every input again.
void TFormPharmacyBillDetail::BuildInputs(const TStockList& def) {
    built_ = true;
    const bool ward = def.Pharmacy.Prefix.isEmpty();
    setObjectName(U(ward ? "TFormWardDrugstore" : "TFormClinicDrugstore") + (receipt_ ? U("In") : U("Out")) +
                  U("DetailMix"));
    const auto list = [this](const char* name, const char* label, const QString& dict, bool required) {
        auto* c = NewList(PnlInput, name, label, "", required);
        c->SetFieldName(dict);
        PlaceInput(c);
        return c;
    };
    if (def.Confirm) {
        // The warehouse's bill, as the warehouse wrote it.
        const bool issue = receipt_;  // the pharmacy receives what the warehouse issued
        // The sides are reversed: a pharmacy receipt is a warehouse issue. With receipt_ true the
        // form therefore binds OutDate and Destination, otherwise InDate and Source.
        PlaceInput(NewInput<TMyDate>(PnlInput, issue ? "OutDate" : "InDate", issue ? "出库日期" : "入库日期", false));
        list("WarehouseKindID", "药品类别", U("药品类别"), false);
        list("WarehouseID", "药库", U("药库"), false);
        list(issue ? "Destination" : "Source", issue ? "出库去向" : "入库来源", U("科室"), false);
        list("PersonnelID", "经手人", U("人员"), false);
        PlaceInput(NewInput<TMyEdit>(PnlInput, "Confirmer", "确认人", false));
        PlaceInput(NewInput<TMyEdit>(PnlInput, "Memo", "备注", false), 2);
        BtnSave->setText(LanguageTexts.Template.ConfirmWarehouse);
        return;
    }
    PlaceInput(NewInput<TMyDate>(PnlInput, "BillDate", receipt_ ? "入库日期" : "出库日期", true));
    list("DrugKindID", "药品类别", U("药品类别"), true);
    list(receipt_ ? "Source" : "Destination", receipt_ ? "入库来源" : "出库去向", U("科室"), true);
    list("PersonnelID", "经手人", def.Pharmacy.Staff, true);
    PlaceInput(NewInput<TMyEdit>(PnlInput, "Memo", "备注", false), 2);
    // Never shown; it carries the list's Kind into the record, and PresetCtrls and SetCtrls fill
    // it.
    NewInput<TMyEdit>(PnlInput, "Kind", "类别", false)->hide();

    // Exists for the pharmacy's own bills only; on a warehouse bill the method has already
    // returned and DrugCode stays null.
    DrugCode = new TMyEditGrid(PnlInput);
    DrugCode->setObjectName(QStringLiteral("DrugstoreCode"));
    DrugCode->SetLabelCaption(U("编码"));
    const QString store = StoreOf(def.Pharmacy);
    // The store is copied into the callback, while Mode is read at each look-up and so follows the
    // form's current action.
    BindLookup(DrugCode, U("DrugstoreCode"), [this, store](protocol::TGetSearchParam& p) {
        p.ActMode = Mode.toStdString();
        p.Condition2 = store.toStdString();
    });
    AddGridEditor(DrugCode);
}

void TFormPharmacyBillDetail::FormShow() {
    const TStockList* def = ListOf(this);
    if (def && !built_) BuildInputs(*def);
    TFormTmpltDetailMix::FormShow();
    if (auto* kinds = PnlInput->findChild<TMyComboBox*>(QStringLiteral("DrugKindID")); kinds && def) {
        // Removing items can move the selection, so the key is taken before the list is narrowed
        // and set again afterwards.
        const QString key = kinds->Key();
        KeepKinds(kinds, def->Pharmacy.Kinds);
        kinds->SetKey(key);
    }
    // The rest applies to confirming only: the warehouse's bill is shown locked, and the save
    // button, captioned for confirming, is enabled last so that it stays usable.
    if (!def || !def->Confirm) return;
    LockInputs(PnlInput);
    BtnTmpSave->hide();
    GridSublist->SetEditable(false);
    BtnSave->setEnabled(true);
}

void TFormPharmacyBillDetail::PresetCtrls() {
    const TStockList* def = ListOf(this);
    // A warehouse bill has no BillDate input, so the search returns null and the date is skipped.
    // GetDBDate is asked only while DBDate is not set.
    if (auto* date = PnlInput->findChild<TMyDate*>(QStringLiteral("BillDate")))
        date->SetDate(DateOf(DBDate > 0 ? DBDate : GetDBDate()));
    if (auto* kind = PnlInput->findChild<TMyEdit*>(QStringLiteral("Kind")); kind && def) kind->setText(def->Kind);
    if (auto* person = PnlInput->findChild<TMyComboBox*>(QStringLiteral("PersonnelID")))
        person->SetKey(Q(LoginInfo.PersonnelID));
}

void TFormPharmacyBillDetail::SetCtrls() {
    const TStockList* def = ListOf(this);
    // Fills the kind only when it is empty, so a stored record keeps its own.
    if (auto* kind = PnlInput->findChild<TMyEdit*>(QStringLiteral("Kind")); kind && def && kind->text().isEmpty())
        kind->setText(def->Kind);
    SetGridSublist();
}

void TFormPharmacyBillDetail::SetGridSublist() {
    const TStockList* def = ListOf(this);
    if (!def) return;
    SublistParam = {def->ItemSet.toStdString(), RecordID.toStdString(), "", ""};
    try {
        LoadSublist();
        // Filler lines give room for typing new items; a warehouse bill takes none, as its lines
        // are only looked at.
        if (!def->Confirm) AppendFillerLines();
        for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
            TGridColumn c = GridSublist->Column(i);
            // On the pharmacy's own bill only 编码 and 数量 can be typed; when confirming, every
            // column is locked.
            c.SetReadOnly(def->Confirm || (c.FieldName() != U("编码") && c.FieldName() != U("数量")));
        }
        GridSublist->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Confirming bypasses the base save altogether: the bill's record and lines are not written from
// this form, only the confirmation is sent.
void TFormPharmacyBillDetail::SaveBill(QPushButton* sender) {
    const TStockList* def = ListOf(this);
    if (def && def->Confirm) {
        Confirm();
        return;
    }
    TFormTmpltDetailMix::SaveBill(sender);
}

void TFormPharmacyBillDetail::Confirm() {
    try {
        // The pharmacy receives a warehouse issue, or hands back what the warehouse receives.
        const std::string who = LoginInfo.TrueName;
        // Receiving confirms the warehouse's Out bill and handing back confirms its In bill,
        // matching the reversed fields of BuildInputs.
        if (receipt_)
            ConfirmWarehouseOut(RecordID.toStdString(), who);
        else
            ConfirmWarehouseIn(RecordID.toStdString(), who);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // A failed confirmation leaves the form open and the list as it was, so the user can try
        // again.
        return;
    }
    ShowMessage(U("已确认"));
    if (PageForm) PageForm->RefreshAt(RecordID);
    close();
}

}  // namespace orvane::client::pharmacy
