// The document lists of the warehouse, the pharmacies and prices, chosen by the function and
// module they are opened for.

#include <QPalette>
#include <QStyleOptionViewItem>

#include "client/controls/my_grid.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/pharmacy/stock_documents.h"

namespace orvane::client::pharmacy {

namespace {


// Refusing to correct and to delete a row in one state.
void Refuse(TStockList& d, const char* column, const char* value, const char* state) {
    // Each state gets two entries: the flag true blocks correcting and false blocks deleting,
    // which is how TFormStockPage::Allowed picks them. The value compared and the state worded are
    // separate arguments, so a row holding 已完成 can be refused with 盘点已完成，不能修改.
    d.Refusals.push_back({true, U(column), U(value), U(state) + U("，不能修改")});
    d.Refusals.push_back({false, U(column), U(value), U(state) + U("，不能删除")});
}
void RefuseSettled(TStockList& d) { Refuse(d, "结算状态", "已结算", "已结算"); }

// The factory captures the side by value, so it stays valid inside the list definition after this
// function has returned.
TDetailFormClass WarehouseForm(bool receipt) {
    return [receipt]() -> TFormTmpltDetail* { return new TFormWarehouseBillDetail(receipt); };
}
TDetailFormClass PharmacyForm(bool receipt) {
    return [receipt]() -> TFormTmpltDetail* { return new TFormPharmacyBillDetail(receipt); };
}
TDetailFormClass InitForm(TFormStockInitDetail::Family family) {
    return [family]() -> TFormTmpltDetail* { return new TFormStockInitDetail(family); };
}
TDetailFormClass DayForm() {
    return []() -> TFormTmpltDetail* { return new TFormCheckDayDetail(); };
}

// Walks a table of the five warehouse functions. If none fits the function and side, PageClass
// stays empty and StockList hands back an empty definition.
TStockList Warehouse(const QString& function, bool receipt) {
    TStockList d;
    d.DetailKeyField = receipt ? U("入库单号") : U("出库单号");
    d.SheetName = d.ItemSet = receipt ? U("WarehouseIn") : U("WarehouseOut");
    d.Detail = WarehouseForm(receipt);
    struct Row {
        const char* function;
        const char* page;
        const char* kind;
        bool internal;
    };
    static const Row rows[] = {
        {"采购入库", "WarehouseInBuy", "采购入库", false},   {"内部入库", "WarehouseInInner", "内部入库", true},
        {"退货出库", "WarehouseOutRefund", "退货出库", false}, {"内部出库", "WarehouseOutInner", "内部出库", true},
        {"报损出库", "WarehouseOutLoss", "报损出库", false},
    };
    for (const Row& r : rows) {
        // The start of the page name tells the side. 采购入库 asked for as an issue is skipped,
        // because WarehouseInBuy starts with WarehouseIn while receipt is false.
        if (function != U(r.function) || QString::fromLatin1(r.page).startsWith(U("WarehouseIn")) != receipt)
            continue;
        d.PageClass = receipt ? U("TFormWarehouseInPage") : U("TFormWarehouseOutPage");
        d.PageName = d.ReportName = QString::fromLatin1(r.page);
        d.Kind = U(r.kind);
        // Purchase receipts are the one kind that can be issued whole; the page shows its submit
        // action from this flag.
        d.Submit = d.PageName == U("WarehouseInBuy");
        // Added before the settled refusals, so an internal bill that is both confirmed and
        // settled is refused as 已确认: Allowed reports the first match.
        if (r.internal) Refuse(d, "确认状态", "已确认", "已确认");
        RefuseSettled(d);
    }
    return d;
}

// A pharmacy's receipt side (确认药库出库, 药房内部入库) or issue side (确认药库入库, 药房内部出库,
// 药房报损出库). prefix "Clinic" or "Ward".
TStockList PharmacyBills(const QString& function, const QString& module, bool receipt, bool ward) {
    TStockList d;
    // The ward pharmacy is a single one and ignores the module; an outpatient pharmacy is picked
    // by it.
    d.Pharmacy = ward ? WardPharmacy() : ClinicPharmacy(module);
    const QString p = d.Pharmacy.Prefix, v = ward ? QString() : d.Pharmacy.Variant;
    const QString family = ward ? U("Ward") : QString();
    d.Detail = PharmacyForm(receipt);
    d.DetailKeyField = receipt ? U("入库单号") : U("出库单号");
    const QString confirm = receipt ? U("确认药库出库") : U("确认药库入库");
    // Receiving means confirming the warehouse's issue, so the sides cross over: receipt true
    // takes the WO names and the kind 内部出库. With prefix P and variant V the page is P +
    // DrugstoreWOList + V, over the sheet ViewP + DrugstoreWO + V.
    if (function == confirm) {
        // The warehouse's issue to this pharmacy, or its receipt from it.
        const QString base = family + U("DrugstoreW") + (receipt ? U("O") : U("I"));
        d.PageName = p + base + U("List") + v;
        d.SheetName = U("View") + p + base + v;
        d.ItemSet = p + base + v;
        d.Confirm = true;
        d.Kind = receipt ? U("内部出库") : U("内部入库");
        // Three of the four confirm lists are narrowed to the bills that name this pharmacy's
        // office. The ward's receipt side gets no such condition.
        if (!ward || !receipt)
            d.ExtraWhere = EqualsCondition(receipt ? U("出库去向") : U("入库来源"), d.Pharmacy.Office);
        // No deletion refusal is needed here, since Confirm makes the page hide and disable its
        // delete action.
        d.Refusals.push_back({true, U("确认状态"), U("已确认"), U("已确认")});
    } else {
        struct Row {
            const char* function;
            const char* suffix;
            const char* kind;
        };
        static const Row rows[] = {{"药房内部入库", "InInner", "内部入库"},
                                   {"药房内部出库", "OutInner", "内部出库"},
                                   {"药房报损出库", "OutLoss", "报损出库"}};
        const Row* row = nullptr;
        // Function and side must both match. 药房报损出库 opened on a receipt page finds nothing, and
        // the empty definition is returned before PageClass is set.
        for (const Row& r : rows)
            if (function == U(r.function) && QString::fromLatin1(r.suffix).startsWith(U("In")) == receipt) row = &r;
        if (!row) return {};
        const QString sheet = p + family + U("Drugstore") + (receipt ? U("In") : U("Out"));
        d.PageName = p + family + U("Drugstore") + QString::fromLatin1(row->suffix);
        d.SheetName = d.ItemSet = sheet;
        d.Kind = U(row->kind);
        // Own bills are limited by the pharmacy's drug kinds, whereas the confirm lists above are
        // limited by office.
        d.ExtraWhere = KindsCondition(d.Pharmacy.Kinds);
        RefuseSettled(d);
    }
    d.PageClass = U(ward ? "TFormWardDrugstore" : "TFormClinicDrugstore") + (receipt ? U("InPage") : U("OutPage"));
    return d;
}

// Stocktakes and daily closings of the warehouse, an outpatient pharmacy or the ward pharmacy.
TStockList Checks(const QString& module, const char* store, bool day) {
    TStockList d;
    const QString s = U(store);
    d.DetailKeyField = U("盘点单号");
    if (s == U("Warehouse")) {
        d.SheetName = d.ItemSet = d.InitSet = U("WarehouseCheck");
        d.ReportName = U("WarehouseCheck");
    } else {
        d.Pharmacy = s == U("Ward") ? WardPharmacy() : ClinicPharmacy(module);
        // The ward adds its own name to the prefix. A pharmacy with a variant keeps this item set
        // but starts its count from DrugstoreCheck plus the variant, without the prefix.
        d.SheetName = d.ItemSet = d.Pharmacy.Prefix + (s == U("Ward") ? s : QString()) + U("DrugstoreCheck");
        // The western and herbal pharmacies count their own kinds.
        d.InitSet = d.Pharmacy.Variant.isEmpty() ? d.ItemSet : U("DrugstoreCheck") + d.Pharmacy.Variant;
        d.ReportName = U("ClinicDrugstoreCheck");
        d.ExtraWhere = KindsCondition(d.Pharmacy.Kinds);
    }
    // For the warehouse this gives WarehouseCheck for a stocktake and WarehouseCheckDay for a
    // daily closing, both over the sheet WarehouseCheck.
    d.PageName = d.SheetName + (day ? U("Day") : QString());
    d.Kind = day ? U("日结") : U("盘点");
    // The result has to equal the page class the screen was opened with, or StockList rejects the
    // definition. Clinic with day set gives TFormClinicDrugstoreCheckDayPage.
    d.PageClass = U("TForm") + (s == U("Ward") ? U("WardDrugstore") : s == U("Clinic") ? U("ClinicDrugstore") : s) +
                  (day ? U("CheckDayPage") : U("CheckPage"));
    d.Detail = day ? DayForm() : InitForm(TFormStockInitDetail::Family::Check);
    Refuse(d, "完成状态", "已完成", "盘点已完成");
    return d;
}

// One word builds the names: Drug gives the class TFormPriceDrugPage and PriceDrug for the page,
// sheet, item set and initial set.
TStockList Prices(const char* what) {
    TStockList d;
    d.PageClass = U("TFormPrice") + U(what) + U("Page");
    d.PageName = d.SheetName = d.ItemSet = d.InitSet = U("Price") + U(what);
    d.DetailKeyField = U("调价单号");
    d.Detail = InitForm(TFormStockInitDetail::Family::Price);
    Refuse(d, "完成状态", "已完成", "调价已完成");
    return d;
}

}  // namespace

// The class names exclude each other, so at most one builder runs. A new page class needs a branch
// here and an entry in the registration list at the end of the file.
TStockList StockList(const QString& page_class, const QString& function, const QString& module) {
    TStockList d;
    if (page_class == U("TFormWarehouseInPage")) d = Warehouse(function, true);
    if (page_class == U("TFormWarehouseOutPage")) d = Warehouse(function, false);
    if (page_class == U("TFormWarehouseCheckPage")) d = Checks(module, "Warehouse", false);
    if (page_class == U("TFormWarehouseCheckDayPage")) d = Checks(module, "Warehouse", true);
    if (page_class == U("TFormClinicDrugstoreInPage")) d = PharmacyBills(function, module, true, false);
    if (page_class == U("TFormClinicDrugstoreOutPage")) d = PharmacyBills(function, module, false, false);
    if (page_class == U("TFormClinicDrugstoreCheckPage")) d = Checks(module, "Clinic", false);
    if (page_class == U("TFormClinicDrugstoreCheckDayPage")) d = Checks(module, "Clinic", true);
    if (page_class == U("TFormWardDrugstoreInPage")) d = PharmacyBills(function, module, true, true);
    if (page_class == U("TFormWardDrugstoreOutPage")) d = PharmacyBills(function, module, false, true);
    if (page_class == U("TFormWardDrugstoreCheckPage")) d = Checks(module, "Ward", false);
    if (page_class == U("TFormWardDrugstoreCheckDayPage")) d = Checks(module, "Ward", true);
    for (const char* what : {"Drug", "Stuff", "Bed", "Charge"})
        if (page_class == U("TFormPrice") + U(what) + U("Page")) d = Prices(what);
    // Catches both an unknown class and a builder that found no matching function; callers
    // recognise the failure by the empty PageClass.
    if (d.PageClass != page_class) return {};
    return d;
}

// The argument has been moved from once the body starts, so everything below reads def_.
TFormStockPage::TFormStockPage(TStockList def, QWidget* parent)
    : TFormTmpltPage(parent), def_(std::move(def)) {
    setObjectName(def_.PageClass);
    PageName = def_.PageName;
    SheetName = def_.SheetName;
    DetailKeyField = def_.DetailKeyField;
    ExtraWhere = def_.ExtraWhere;
    DetailFormClass = def_.Detail;
}

void TFormStockPage::FormShow() {
    if (def_.Confirm) {
        // A pharmacy only confirms what the warehouse made.
        ActCor->setText(LanguageTexts.Template.ConfirmWarehouse);
        for (QAction* a : {ActAdd, ActCopy, ActDel}) {
            // Disabled as well as hidden, so that the action still cannot be triggered if
            // something makes it visible again.
            a->setVisible(false);
            a->setEnabled(false);
        }
    }
    ActSubmit->setVisible(def_.Submit);
    if (def_.Submit) ActSubmit->setText(U("整单出库"));
    TFormTmpltPage::FormShow();
}

// Answers whether the current row may be corrected (true) or deleted (false). An empty set, a
// failed refresh or the first matching refusal gives false.
bool TFormStockPage::Allowed(bool correct) {
    protocol::TDataSet& ds = GridPage->DataSet();
    if (ds.IsEmpty()) return false;
    // The state as it is now: the pharmacy or a stocktake may have changed it meanwhile.
    const int id = ds.FindColumn("ID");
    // A set without an ID column skips the refresh and is judged on the row as loaded.
    if (id >= 0 && !RefreshAt(QString::fromStdString(ds.AsString(id)))) return false;
    for (const TListRefusal& r : def_.Refusals) {
        if (r.Correct != correct) continue;
        // A refusal naming a column this set lacks is passed over, so it blocks nothing.
        const int c = ds.FindColumn(r.Column.toStdString());
        if (c >= 0 && QString::fromStdString(ds.AsString(c)) == r.Value) {
            ShowMessage(r.Message);
            return false;
        }
    }
    return true;
}

void TFormStockPage::ActCorExecute() {
    if (Allowed(true)) TFormTmpltPage::ActCorExecute();
}

void TFormStockPage::ActDelExecute() {
    if (Allowed(false)) TFormTmpltPage::ActDelExecute();
}

void TFormStockPage::SetPageFormat() {
    GridPage->SetKeyFields({QStringLiteral("ID")});
    // What still waits for someone: unconfirmed, unsettled or unfinished documents.
    GridPage->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        const protocol::TDataSet& ds = GridPage->DataSet();
        // The row comes from painting and may lie outside the view; the negative test runs first,
        // so the cast sees only values from 0 up.
        if (row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
        static const std::pair<const char*, const char*> open[] = {
            {"确认状态", "未确认"}, {"完成状态", "未完成"}, {"结算状态", "未结算"}};
        // The first open state found colours the text and ends the search; columns the set lacks
        // are skipped.
        for (const auto& [column, value] : open) {
            const int c = ds.FindColumn(column);
            if (c >= 0 && QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), c)) == U(value)) {
                option.palette.setColor(QPalette::Text, UnfinishedColor());
                return;
            }
        }
    };
}

// Gives null when the detail has no page or was opened from another kind of page, so callers keep
// a fallback. The pointer leads to the page's definition and must not be used after the page is
// gone.
const TStockList* ListOf(const TFormTmpltDetail* form) {
    const auto* page = qobject_cast<const TFormStockPage*>(form->PageForm.data());
    return page ? &page->Def() : nullptr;
}

namespace {

// Runs during static initialisation; the returned true merely gives the constant a value.
const bool kRegistered = [] {
    for (const char* name :
         {"TFormWarehouseInPage", "TFormWarehouseOutPage", "TFormWarehouseCheckPage", "TFormWarehouseCheckDayPage",
          "TFormClinicDrugstoreInPage", "TFormClinicDrugstoreOutPage", "TFormClinicDrugstoreCheckPage",
          "TFormClinicDrugstoreCheckDayPage", "TFormWardDrugstoreInPage", "TFormWardDrugstoreOutPage",
          "TFormWardDrugstoreCheckPage", "TFormWardDrugstoreCheckDayPage", "TFormPriceDrugPage",
          "TFormPriceStuffPage", "TFormPriceBedPage", "TFormPriceChargePage"}) {
        const QString page_class = U(name);
        // The class name is captured by value because the loop's string is gone when the screen is
        // opened. The definition is built at that moment, as function and module are known only
        // from the context.
        TScreenRegistry::Instance().RegisterClass(page_class, [page_class](const TScreenContext& c) -> QWidget* {
            TStockList def = StockList(page_class, c.Function, c.Module);
            // A function that fits no list creates no widget.
            if (def.PageClass.isEmpty()) return nullptr;
            return new TFormStockPage(std::move(def));
        });
    }
    return true;
}();

}  // namespace

}  // namespace orvane::client::pharmacy
