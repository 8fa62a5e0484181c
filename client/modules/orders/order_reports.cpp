/*
 * Lists the order reports as data and builds the form that prints a ward's execution sheets. The
 * report table goes to the inpatient module's registration, while the execution sheet has a form
 * class of its own. On that form the inputs become a search condition, the chosen sheet kind picks
 * the record set and the layout, and the base class then runs the report and asks back for named
 * values. Both registrations run during static initialisation.
 */
#include "client/modules/orders/order_reports.h"

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/inpatient/inpatient_reports.h"
#include "client/modules/orders/order_names.h"
#include "client/templates/template_common.h"

namespace orvane::client::orders {

namespace {

using inpatient::TInpatientReportDef;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Being local to the function, the table is built on the first call, so the initialiser of
// kRegistered can use it at start-up whatever the order of file-level objects. It is returned by
// reference and lives until the program ends.
const std::vector<TInpatientReportDef>& OrderReportDefs() {
    using namespace inpatient;
    static const std::vector<TInpatientReportDef> defs = {
        {.ClassName = "TFormWardDrugStuffSum", .Caption = "住院药品结算", .RsName = "WardDrugStuffSum",
         .Criteria = kOffice | kDrugKind | kDates, .DateColumn = "日期", .OfficeColumn = "住院病区",
         .OfficeList = "住院病区科室"},
        {.ClassName = "TFormDoctorAdviceDrugView", .Caption = "用药医嘱查询", .RsName = "DoctorAdviceDrugView",
         .Criteria = kModuleKinds | kStay | kDates, .DateColumn = "日期", .StaySearch = "InpatientSNAll",
         .Balance = false},
        {.ClassName = "TFormWardDoctorSum", .Caption = "住院医生工作量统计", .RsName = "WardDoctorSum",
         .Pivot = true, .Criteria = kDates, .DateColumn = "日期"},
        {.ClassName = "TFormOfficeLoadSum", .Caption = "科室工作量统计", .RsName = "OfficeLoadSum",
         .Criteria = kDates, .DateColumn = "执行日期"},
        {.ClassName = "TFormNurseLoadSum", .Caption = "护士工作量统计单", .RsName = "NurseLoadSum",
         .Criteria = kDates, .DateColumn = "执行日期"},
        {.ClassName = "TFormUseDrugSum", .Caption = "用药统计详细内容", .RsName = "UseDrugSum",
         .Criteria = kDates, .DateColumn = "日期"},
        {.ClassName = "TFormUseDrugRank", .Caption = "用药排名详细内容", .RsName = "UseDrugRankMaster",
         .Criteria = kDates | kStatItem | kCount | kDetailCount, .DateColumn = "用药日期",
         .DateNames = {"DtBegin", "DtEnd"}, .DetailRsName = "UseDrugRankDetail", .DetailKeys = "编码;细项排名",
         .Layout = "UseDrugRank"},
        {.ClassName = "TFormUseDrugRankDoctor", .Caption = "医生用药排名详细内容", .RsName = "UseDrugRankDoctor",
         .Criteria = kDates | kCodeOrName | kCount, .DateColumn = "用药日期"},
    };
    return defs;
}

QString DateText(const TMyDate* d) {
    return d->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

TFormDoctorAdviceExecBill::TFormDoctorAdviceExecBill(QWidget* parent) : TFormTmpltReport(parent) {
    setObjectName(QStringLiteral("TFormDoctorAdviceExecBill"));
    setWindowTitle(U("医嘱执行单打印"));
    ReportName = QStringLiteral("DoctorAdviceExecBill");
    int x = 0;
    // Lays the inputs out in one row, leaving 76 pixels on the left of each for its caption and 16
    // after it. The ward list sits at 76 with width 120, which moves x to 212, so the bed list
    // starts at 288.
    const auto place = [&](QWidget* w, int width) {
        w->setGeometry(x + 76, 8, width, 24);
        x += 76 + width + 16;
    };
    CbbWardOffice = NewList(PnlInput, "CbbWardOffice", "住院病区", "住院病区科室", true);
    place(CbbWardOffice, 120);
    CBBBed = NewInput<TMyComboBox>(PnlInput, "CBBBed", "床位编号", true);
    place(CBBBed, 80);
    CbbKind = NewList(PnlInput, "CbbKind", "执行单类别", "执行单类别", true);
    place(CbbKind, 90);
    DT1 = NewInput<TMyDate>(PnlInput, "DT1", "执行日期", true);
    DT1->SetDate(DateOf(DBDate));
    place(DT1, 110);
    PnlInput->setMinimumHeight(40);
    FirstControl = CbbWardOffice;
    // The bed list follows the ward.
    connect(CbbWardOffice, &QComboBox::currentIndexChanged, this,
            [this] { OfferWardBeds(CBBBed, CbbWardOffice->currentText()); });
}

// The signal connected in the constructor fires only when the ward's index changes, so the beds
// are also filled here for the ward that is selected once the base method has run. This puts the
// bed choice back to "全部".
void TFormDoctorAdviceExecBill::FormShow() {
    TFormTmpltReport::FormShow();
    OfferWardBeds(CBBBed, CbbWardOffice->currentText());
}

QString TFormDoctorAdviceExecBill::SearchCondition() const {
    TReportWhere where;
    where.Equal(U("执行单类别"), CbbKind->currentText())
        .Equal(U("住院病区"), CbbWardOffice->currentText())
        .Raw(U("执行日期=") + QuotedStr(DateText(DT1)));
    // "全部" is an entry of the list and not a bed number, so it must not reach the condition.
    if (CBBBed->currentText() != U("全部")) where.Equal(U("床位编号"), CBBBed->currentText());
    return where.Text();
}

// Only the cards change the record set. "输液" and "注射" read DoctorAdviceExecBill like the remaining
// kinds but print on the IVD and Inject layouts; a kind not named here takes the default layout.
void TFormDoctorAdviceExecBill::BtnReportClick() {
    // Each sheet kind prints on its own layout; the cards are a record set of their own.
    const QString kind = CbbKind->currentText();
    const bool card = kind == U("卡片");
    ReportParam.RsName = card ? "DoctorAdviceExecBillCard" : "DoctorAdviceExecBill";
    ReportName = card                   ? QStringLiteral("DoctorAdviceExecBillCard")
                 : kind == U("输液")   ? QStringLiteral("DoctorAdviceExecBillIVD")
                 : kind == U("注射")   ? QStringLiteral("DoctorAdviceExecBillInject")
                                       : QStringLiteral("DoctorAdviceExecBill");
    // The parameters are filled anew on each click, before the base method runs the report with
    // them. The day goes in twice, within the condition and as ParamDate, both times through
    // DateText.
    ReportParam.SearchStr = SearchCondition().toStdString();
    ReportParam.ParamDate = DateText(DT1).toStdString();  // the day the record set lists
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = false;
    ReportParam.ParamSub.clear();
    TFormTmpltReport::BtnReportClick();
}

// Answers the ward's name from the input and leaves the other names to the base class.
bool TFormDoctorAdviceExecBill::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("住院病区")) {
        value = CbbWardOffice->currentText();
        return true;
    }
    return TFormTmpltReport::frReport1GetValue(name, value);
}

namespace {

// The constant exists for its initialiser, which registers the reports and the form as a side
// effect at start-up.
const bool kRegistered = [] {
    inpatient::RegisterInpatientReports(OrderReportDefs());
    TScreenRegistry::Instance().RegisterClass(
        QStringLiteral("TFormDoctorAdviceExecBill"),
        [](const TScreenContext&) -> QWidget* { return new TFormDoctorAdviceExecBill; });
    return true;
}();

}  // namespace

}  // namespace orvane::client::orders
