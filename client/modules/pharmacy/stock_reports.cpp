/*
 * Turns a table of report definitions into screens: static initialisation registers a factory for
 * each entry, and the constructor creates only the criterion controls whose bits are set there. A
 * control pointer left null then means the report lacks that criterion, so filling the lists,
 * building the condition and answering the layout's names test the pointers and not the bits. The
 * lists are adjusted in FormShow after the template's own work. The report button packs the set
 * name, condition and date into ReportParam before the template runs the report.
 */
#include "client/modules/pharmacy/stock_reports.h"

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/pharmacy/pharmacy_names.h"
#include "client/templates/template_common.h"

namespace orvane::client::pharmacy {

namespace {

constexpr int kCriterionHeight = 24;
// Space kept to the left of the next control for its label.
constexpr int kLabelRoom = 76;


// Year first with leading zeros, used both in the condition and in the printed values.
QString DateText(const TMyDate* d) {
    return d->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

const char* const kPeriods[] = {"1", "2", "3", "6", "12"};

}  // namespace

// Screens keep a reference to their entry and the factories a pointer, so the table must never be
// changed or rebuilt. Being a local static, it is built on the first call and is ready for the
// registration below.
const std::vector<TStockReportDef>& StockReportDefs() {
    // The bits decide the controls: kEnabled, kWarehouse and kCodeOrName give 2 + 4 + 16 = 22,
    // hence three inputs for the warehouse stock. An entry with kWarehouse must also name its
    // warehouse column.
    static const std::vector<TStockReportDef> defs = {
        {"TFormClinicDrugstoreStock", "门诊药房库存查询", "DrugstoreStock", "DrugstoreStock",
         kDrugKind | kEnabled | kCodeOrName, nullptr, true},
        {"TFormClinicDrugstoreSum", "门诊入出库统计详细内容", "DrugstoreSum", "DrugstoreSum",
         kDates | kCodeOrName, nullptr, true},
        {"TFormWardDrugstoreStock", "住院药房库存查询", "WardDrugstoreStock", "WardDrugstoreStock",
         kDrugKind | kEnabled | kCodeOrName, nullptr, false},
        {"TFormWardDrugstoreSum", "住院入出库统计详细内容", "WardDrugstoreSum", "WardDrugstoreSum",
         kDates | kCodeOrName, nullptr, false},
        {"TFormWarehouseStock", "库存查询", "WarehouseStock", "WarehouseStock",
         kEnabled | kWarehouse | kCodeOrName, "查询药库", false},
        {"TFormWarehouseSum", "药库入出库统计", "WarehouseSum", "WarehouseSum", kWarehouse | kDates,
         "统计药库", false},
        {"TFormWarehouseBuyPlan", "药库采购计划", "WarehouseBuyPlan", "WarehouseBuyPlan", kWarehouse,
         "计划药库", false},
        {"TFormWarehouseValidityCheck", "药库有效期预警", "WarehouseValidityCheck",
         "WarehouseValidityCheck", kWarehouse | kPeriod, "预警药库", false},
    };
    return defs;
}

// Only a reference to the definition is kept, so it has to outlive the form.
TFormStockReport::TFormStockReport(const TStockReportDef& def, QWidget* parent)
    : TFormTmpltReport(parent), def_(def) {
    setObjectName(U(def.ClassName));
    setWindowTitle(U(def.Caption));
    ReportName = U(def.Layout);
    const auto list = [this](const char* name, const char* label, const char* dict) {
        auto* c = NewList(PnlInput, name, label, dict, true);
        Place(c, 120);
        return c;
    };
    // The order of these tests is the order of the controls from left to right, since Place moves
    // on with each call.
    if (def.Criteria & kDrugKind) CbbDrugKind = list("CbbDrugKind", "药品类别", "药品类别");
    if (def.Criteria & kEnabled) CbbEnabled = list("CbbEnabled", "启用状态", "启用状态");
    if (def.Criteria & kWarehouse) {
        // The definition's column name serves as label here, and again as the compared column and
        // the layout's name.
        CbbWarehouse = list("CbbWarehouse", def.Warehouse, "药库");
    }
    if (def.Criteria & kDates) {
        // Both dates are created together, so SearchCondition tests DateBegin alone. On the 17th
        // the range offered runs from the 1st to the 17th.
        const QDate today = DateOf(DBDate);
        DateBegin = NewInput<TMyDate>(PnlInput, "DateBegin", "开始日期", true);
        DateBegin->SetDate(QDate(today.year(), today.month(), 1));  // this month so far
        Place(DateBegin, 110);
        DateEnd = NewInput<TMyDate>(PnlInput, "DateEnd", "截止日期", true);
        DateEnd->SetDate(today);
        Place(DateEnd, 110);
    }
    if (def.Criteria & kCodeOrName) {
        EdtCondition = NewInput<TMyEdit>(PnlInput, "EdtCondition", "编码或名称", false);
        Place(EdtCondition, 120);
    }
    if (def.Criteria & kPeriod) {
        // Months; filled after the dictionaries, which would empty a list without one.
        CbbPeriod = NewInput<TMyComboBox>(PnlInput, "CbbPeriod", "预警期限", true);
        Place(CbbPeriod, 80);
    }
}

// Puts a control at the running position and advances it. The first one sits at 76; with a width
// of 120 the next starts at 76 + 120 + 76 + 16 = 288.
void TFormStockReport::Place(QWidget* control, int width) {
    control->setGeometry(next_x_, 8, width, kCriterionHeight);
    next_x_ += width + kLabelRoom + 16;
}

void TFormStockReport::FormShow() {
    // Comes first because the pruning below needs lists that are already filled.
    TFormTmpltReport::FormShow();
    if (CbbDrugKind) {
        // A pharmacy of a module sees its own kinds only; its record set holds no others.
        const QStringList kinds =
            def_.ClinicVariant ? ClinicPharmacy(ModuleOf(this)).Kinds : QStringList();
        // No kinds means no restriction, and the list stays whole.
        if (!kinds.isEmpty()) {
            // Goes backwards because removing an entry shifts the later ones down, which would
            // make a forward loop skip some.
            for (int i = CbbDrugKind->count() - 1; i >= 0; --i) {
                if (!kinds.contains(CbbDrugKind->itemText(i))) CbbDrugKind->removeItem(i);
            }
        }
        // Follows the pruning, so that what it offers is not tested against the pharmacy's kinds.
        OfferAll(CbbDrugKind);
    }
    if (CbbEnabled) OfferAll(CbbEnabled);
    if (CbbWarehouse) OfferAll(CbbWarehouse);
    if (CbbPeriod) {
        // Emptied first, so showing the form again does not double the periods.
        CbbPeriod->Clear();
        for (const char* m : kPeriods) CbbPeriod->AddItem(QString::fromLatin1(m), QString::fromLatin1(m));
        CbbPeriod->setCurrentIndex(CbbPeriod->findText(QStringLiteral("3")));
    }
}

// Under a module whose variant is Xyf, DrugstoreStock becomes DrugstoreStockXyf; reports without
// ClinicVariant keep the plain name.
QString TFormStockReport::RsName() const {
    QString name = U(def_.RsName);
    if (def_.ClinicVariant) name += ClinicPharmacy(ModuleOf(this)).Variant;
    return name;
}

QString TFormStockReport::SearchCondition() const {
    TReportWhere where;
    if (CbbDrugKind) where.Equal(U("药品类别"), CbbDrugKind->currentText());
    if (CbbEnabled) where.Equal(U("启用状态"), CbbEnabled->currentText());
    if (CbbWarehouse) where.Equal(U(def_.Warehouse), CbbWarehouse->currentText());
    if (DateBegin) where.Between(U("日期"), DateText(DateBegin), DateText(DateEnd));
    // Blank input adds no condition. Other text is matched anywhere in the code or the name.
    if (EdtCondition && !EdtCondition->text().trimmed().isEmpty()) {
        const QString like = QuotedStr("%" + EdtCondition->text().trimmed() + "%");
        where.Raw(U("(编码 like ") + like + U(" or 名称 like ") + like + ")");
    }
    // A choice of 3 gives 有效期<dateadd(month,3,getdate()), which also takes in stock that has
    // already expired. Text that is no number would count as 0 months.
    if (CbbPeriod) {
        // Whole months only: the text goes into the condition as it stands.
        const int months = CbbPeriod->currentText().toInt();
        where.Raw(U("有效期<dateadd(month,") + QString::number(months) + U(",getdate())"));
    }
    return where.Text();
}

void TFormStockReport::BtnReportClick() {
    ReportParam.RsName = RsName().toStdString();
    ReportParam.SearchStr = SearchCondition().toStdString();
    // Reports with a date range pass its end; the others pass DBDate.
    ReportParam.ParamDate =
        (DateEnd ? DateText(DateEnd) : DayText(DBDate)).toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = false;
    ReportParam.ParamSub.clear();
    TFormTmpltReport::BtnReportClick();
}

// A name is answered here only if its criterion exists on this screen; the rest goes to the
// template.
bool TFormStockReport::frReport1GetValue(const QString& name, QString& value) {
    const auto give = [&](const QString& v) {
        value = v;
        return true;
    };
    if (CbbDrugKind && name == U("药品类别")) return give(CbbDrugKind->currentText());
    if (CbbEnabled && name == U("启用状态")) return give(CbbEnabled->currentText());
    if (CbbWarehouse && name == U(def_.Warehouse)) return give(CbbWarehouse->currentText());
    if (DateBegin && name == U("开始日期")) return give(DateText(DateBegin));
    if (DateEnd && name == U("截止日期")) return give(DateText(DateEnd));
    if (EdtCondition && (name == U("查询编码或名称") || name == U("编码或名称")))
        return give(EdtCondition->text().trimmed());
    // The unit is added for printing only, so 3 prints as 3个月 while the condition uses the bare
    // number.
    if (CbbPeriod && name == U("预警期限")) return give(CbbPeriod->currentText() + U("个月"));
    return TFormTmpltReport::frReport1GetValue(name, value);
}

namespace {

const bool kRegistered = [] {
    for (const TStockReportDef& def : StockReportDefs()) {
        // Points at the table's own entry, which is still there when the screen is opened later.
        const TStockReportDef* d = &def;
        TScreenRegistry::Instance().RegisterClass(
            U(def.ClassName),
            [d](const TScreenContext&) -> QWidget* { return new TFormStockReport(*d); });
    }
    return true;
}();

}  // namespace

}  // namespace orvane::client::pharmacy
