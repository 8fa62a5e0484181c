/*
 * Turns one row of a definition table into a report screen: the bits of Criteria decide which
 * inputs the constructor creates, and an input pointer left null means that the report does not
 * offer that criterion. The report button joins the inputs into a condition, puts it with the
 * record set's name into ReportParam and hands over to the base template, then formats the money
 * columns. A printed layout asks for values by caption and is answered from the same inputs.
 * Screens keep a reference to their definition, not a copy.
 */
#include "client/modules/inpatient/inpatient_reports.h"

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/inpatient/stay.h"
#include "client/templates/template_common.h"

namespace orvane::client::inpatient {

namespace {

constexpr int kRowHeight = 24;
// Six more than the control height, which is the gap between two rows.
constexpr int kRowPitch = 30;
constexpr int kLabelRoom = 76;
constexpr int kPanelWidth = 1180;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Year first with fixed widths, so the texts sort in the same order as the days they stand for.
QString DateText(const TMyDate* d) {
    return d->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

const std::vector<TInpatientReportDef>& InpatientReportDefs() {
    // Designated initializers must follow the member order of the struct, and members left out
    // keep their defaults: the kStay reports here thus search with "InpatientSN" and show the
    // balance. A row with kDates needs DateColumn, and one with kOffice needs both OfficeColumn
    // and OfficeList, as the constructor and SearchCondition read them without a null test.
    static const std::vector<TInpatientReportDef> defs = {
        {.ClassName = "TFormInpatientAccount", .Caption = "催欠单详细内容", .RsName = "InpatientAccount",
         .Criteria = kBalance | kOffice, .OfficeColumn = "住院病区", .OfficeList = "住院病区科室"},
        {.ClassName = "TFormInpatientChargeSum", .Caption = "住院费用清单详细内容",
         .RsName = "InpatientChargeSum", .Criteria = kStay},
        {.ClassName = "TFormInpatientDaySum", .Caption = "住院一日清单详细内容", .RsName = "InpatientDaySum",
         .Criteria = kStay | kDates, .DateColumn = "日期"},
        {.ClassName = "TFormInpatientFeeSum", .Caption = "住院号费用统计报表统计", .RsName = "InpatientFeeSum",
         .Pivot = true, .Criteria = kStay},
        {.ClassName = "TFormInAllFeeSum", .Caption = "所有住院费用统计详细内容", .RsName = "InAllFeeSum",
         .Pivot = true, .Criteria = kDates, .DateColumn = "记账日期"},
        {.ClassName = "TFormInpatientSum", .Caption = "在院查询", .RsName = "InpatientSum", .Pivot = true,
         .Criteria = kOffice, .OfficeColumn = "科室", .OfficeList = "临床科室科室"},
        {.ClassName = "TFormInpatientOutSum", .Caption = "出院汇总", .RsName = "InpatientOutSum", .Pivot = true,
         .Criteria = kDates, .DateColumn = "日期"},
        {.ClassName = "TFormInpatientOutSumDays", .Caption = "出院统计", .RsName = "InpatientOutSumDays",
         .Criteria = kDates, .DateColumn = "出院日期"},
        {.ClassName = "TFormOutFeeSum", .Caption = "出院费用统计", .RsName = "OutFeeSum", .Pivot = true,
         .Criteria = kDay},
        {.ClassName = "TFormWardChargeSum", .Caption = "住院收费报表统计", .RsName = "WardChargeSum",
         .Criteria = kDates, .DateColumn = "日期"},
        {.ClassName = "TFormNightSum", .Caption = "夜班统计", .RsName = "NightSum", .Pivot = true,
         .Criteria = kDates, .DateColumn = "日期"},
    };
    return defs;
}

TFormInpatientReport::TFormInpatientReport(const TInpatientReportDef& def, QWidget* parent)
    : TFormTmpltReport(parent), def_(def) {
    setObjectName(U(def.ClassName));
    setWindowTitle(U(def.Caption));
    // A definition without a layout of its own prints with the one named like its record set.
    ReportName = U(def.Layout ? def.Layout : def.RsName);
    const QDate today = DateOf(DBDate);
    // Takes the member pointer by reference, so the new edit ends up in EdtCount or
    // EdtDetailCount. The value is set both as the default and as the text shown at opening.
    const auto count = [this](TMyEdit*& edit, const char* name, const char* label, const char* value) {
        edit = NewInput<TMyEdit>(PnlInput, name, label, true);
        edit->SetDataType(TDataType::Int);
        edit->SetDefaultValue(U(value));
        edit->setText(U(value));
        Place(edit, 60);
    };
    // The blocks run in screen order, because Place puts each control after the previous one.
    // Moving a block moves its input on the panel.
    if (def.Criteria & kBalance) {
        EdtBalance = NewInput<TMyEdit>(PnlInput, "EdtBalance", "余额下限", true);
        EdtBalance->SetDataType(TDataType::Dec);
        EdtBalance->SetDefaultValue(QStringLiteral("0"));
        EdtBalance->setText(QStringLiteral("0"));
        Place(EdtBalance, 90);
    }
    if (def.Criteria & kOffice) {
        CBBOffice = NewList(PnlInput, "CBBOffice", def.OfficeColumn, def.OfficeList, true);
        Place(CBBOffice, 120);
    }
    if (def.Criteria & kDrugKind) {
        CbbDrugKind = NewList(PnlInput, "CbbDrugKind", "药品类别", "药品类别", true);
        Place(CbbDrugKind, 100);
    }
    if (def.Criteria & kChargeKind) {
        CbbChargeKind = NewList(PnlInput, "CbbChargeKind", "费用类别", "医技收费类别", true);
        Place(CbbChargeKind, 120);
    }
    if (def.Criteria & kStay) {
        // The callback runs inside the TStayPicker constructor, before Stay is assigned, so it may
        // use only the widget it is given. The number gets 130 and each summary or amount label
        // 90.
        Stay = new TStayPicker(PnlInput, def.StaySearch, def.Balance, [this](QWidget* w) {
            Place(w, w->objectName() == QLatin1String("InpatientSN") ? 130 : 90);
        });
        Stay->InpatientSN->SetNotNull(true);
        FirstControl = Stay->InpatientSN;
    }
    if (def.Criteria & kDates) {
        DateBegin = NewInput<TMyDate>(PnlInput, def.DateNames[0], "开始日期", true);
        // Opened on the 15th, the range runs from the 1st to the 15th.
        DateBegin->SetDate(QDate(today.year(), today.month(), 1));  // this month so far
        Place(DateBegin, 110);
        DateEnd = NewInput<TMyDate>(PnlInput, def.DateNames[1], "截止日期", true);
        DateEnd->SetDate(today);
        Place(DateEnd, 110);
    }
    if (def.Criteria & kDay) {
        DTBegin = NewInput<TMyDate>(PnlInput, "DTBegin", "统计日期", true);
        DTBegin->SetDate(today);
        Place(DTBegin, 110);
    }
    if (def.Criteria & kStatItem) {
        CbbCondition = NewList(PnlInput, "CbbCondition", "药品统计项", "药品统计项", true);
        Place(CbbCondition, 120);
    }
    if (def.Criteria & kCodeOrName) {
        EdtCondition = NewInput<TMyEdit>(PnlInput, "EdtCondition", "编码或名称", false);
        Place(EdtCondition, 120);
    }
    if (def.Criteria & kCount) count(EdtCount, "EdtCount", "排名数量", "10");
    if (def.Criteria & kDetailCount) count(EdtDetailCount, "EdtDetailCount", "细项数量", "5");
    // next_y_ is the top of the last row used, so one row gives 8 + 30 + 4 = 42.
    PnlInput->setMinimumHeight(next_y_ + kRowPitch + 4);
}

// Left to right, a new row when the panel is full.
void TFormInpatientReport::Place(QWidget* control, int width) {
    // A stay number of width 130 moves next_x_ to 76 + 130 + 16 = 222, and each label of width 90
    // adds 182. Five labels fit and leave it at 1132; the sixth would end at 1132 + 76 + 90 =
    // 1298, past 1180, so it starts the row at y = 38. The test for next_x_ > 0 keeps a control
    // that is too wide by itself from leaving an empty row.
    if (next_x_ > 0 && next_x_ + kLabelRoom + width > kPanelWidth) {
        next_x_ = 0;
        next_y_ += kRowPitch;
    }
    control->setGeometry(next_x_ + kLabelRoom, next_y_, width, kRowHeight);
    next_x_ += kLabelRoom + width + 16;
}

void TFormInpatientReport::FormShow() {
    TFormTmpltReport::FormShow();
    if (CBBOffice) OfferAll(CBBOffice);
    // Module() reads the "Hint" property, which the constructor does not set, so the kinds are
    // offered at show time, once the creator of the screen has had the chance to set it.
    if (CbbDrugKind) OfferModuleKinds(CbbDrugKind, Module());
    if (CbbCondition) {
        // This text must stay equal to the one SearchCondition compares with; otherwise the entry
        // would be searched for as an item.
        CbbCondition->insertItem(0, U("所有药品"), U("所有药品"));
        CbbCondition->setCurrentIndex(0);
    }
    if (CbbChargeKind) OfferAll(CbbChargeKind);
}

QString TFormInpatientReport::SearchCondition() const {
    TReportWhere where;
    if (def_.Criteria & kModuleKinds) {
        QStringList kinds = ModuleDrugKinds(Module());
        // Without this fallback a module with no kinds would give "类别 in ()", which is no usable
        // condition.
        if (kinds.isEmpty()) kinds = {U("西药"), U("中成药"), U("中草药")};
        for (QString& k : kinds) k = QuotedStr(k);
        where.Raw(U("类别 in (") + kinds.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // A number, not a quoted text: on SQLite a computed amount against a text compares as text
    // ('-35' would be below '-35.01'). The edit only lets a decimal through.
    if (EdtBalance)
        where.Raw(U("余额<=") + QString::number(EdtBalance->text().trimmed().toDouble(), 'g', 15));
    if (CBBOffice) where.Equal(U(def_.OfficeColumn), CBBOffice->currentText());
    if (CbbDrugKind) where.Equal(U("类别"), CbbDrugKind->currentText());
    if (CbbChargeKind) where.Equal(U("费用类别"), CbbChargeKind->currentText());
    // Added even when no stay is chosen: an empty number then limits the report to an empty 住院编号
    // instead of dropping the criterion and widening the result to other stays.
    if (Stay) where.Raw(U("住院编号=") + QuotedStr(Stay->InpatientSN->text().trimmed()));
    // DateEnd needs no test of its own, since the constructor creates both dates in the same
    // block.
    if (DateBegin) where.Between(U(def_.DateColumn), DateText(DateBegin), DateText(DateEnd));
    // The column is fixed here; DateColumn serves only the range above.
    if (DTBegin) where.Raw(U("日期=") + QuotedStr(DateText(DTBegin)));
    if (CbbCondition && CbbCondition->currentText() != U("所有药品"))
        where.Raw(U("药品统计项 like ") + QuotedStr(QLatin1Char('%') + CbbCondition->currentText() + QLatin1Char('%')));
    const QString code = EdtCondition ? EdtCondition->text().trimmed() : QString();
    if (!code.isEmpty()) {
        // The same pattern is tried on both columns, matching the text anywhere in them. The
        // parentheses keep the "or" from reaching over the other criteria when the parts are
        // joined.
        const QString like = QuotedStr(QLatin1Char('%') + code + QLatin1Char('%'));
        where.Raw(U("(编码 like ") + like + U(" or 名称 like ") + like + QLatin1Char(')'));
    }
    return where.Text();
}

QString TFormInpatientReport::DaysInHospital() const {
    if (!Stay) return {};
    // Only the first ten characters are parsed, so a time after the date does no harm. Without a
    // valid admission date the result is empty rather than 0.
    const QDate in = QDate::fromString(Stay->Value("入院日期").left(10), Qt::ISODate);
    if (!in.isValid()) return {};
    // 出院日期 is not among the summary captions, so it is read from the row chosen in the look-up.
    // Admission on the 1st and discharge on the 5th of a month give 4; both on the same day give
    // 0.
    QDate out = QDate::fromString(Stay->InpatientSN->ChosenValue(U("出院日期")).left(10), Qt::ISODate);
    if (!out.isValid()) out = DateOf(DBDate);
    return QString::number(in.daysTo(out));
}

void TFormInpatientReport::BtnReportClick() {
    ReportParam.RsName = def_.RsName;
    ReportParam.SearchStr = SearchCondition().toStdString();
    // The single day comes first, then the end of the range; a report with neither sends the
    // current day of DBDate.
    const TMyDate* day = DTBegin ? DTBegin : DateEnd;
    ReportParam.ParamDate = (day ? DateText(day) : DayText(DBDate)).toStdString();
    // Without the box -1 is sent, while a text that is no number becomes 0.
    ReportParam.ParamTop = EdtCount ? QString::number(EdtCount->text().toInt()).toStdString() : "-1";
    ReportParam.IsPivot = def_.Pivot;
    ReportParam.ParamSub.clear();
    // A null name becomes an empty text, because a string cannot be assigned from a null pointer.
    // Every field is set anew on each click, so nothing from an earlier run remains in them.
    ReportParam.DetailRsName = def_.DetailRsName ? def_.DetailRsName : "";
    ReportParam.DetailKeys = def_.DetailKeys ? def_.DetailKeys : "";
    ReportParam.DetailTop = EdtDetailCount ? EdtDetailCount->text().toInt() : -1;
    TFormTmpltReport::BtnReportClick();
    // The sums are money.
    for (int i = 0; i < GridReport->ColumnCount(); ++i) {
        TGridColumn c = GridReport->Column(i);
        // Runs after the base has produced the report, so the columns are those of the current
        // result. A column that already has a format keeps it.
        if (GridReport->DataSet().Column(c.Field()).DataType == protocol::TFieldType::BCD &&
            c.DisplayFormat().isEmpty())
            c.SetDisplayFormat(QStringLiteral("0.00"));
    }
}

// Returns true once a name is answered. The pointer tests make a caption whose input this report
// lacks fall through to the base instead of reading a null control.
bool TFormInpatientReport::frReport1GetValue(const QString& name, QString& value) {
    const auto give = [&](const QString& v) {
        value = v;
        return true;
    };
    if (DateBegin && name == U("开始日期")) return give(DateText(DateBegin));
    if (DateEnd && name == U("截止日期")) return give(DateText(DateEnd));
    if (DTBegin && name == U("统计日期")) return give(DateText(DTBegin));
    if (EdtBalance && name == U("余额下限")) return give(EdtBalance->text().trimmed());
    if (CBBOffice && name == U(def_.OfficeColumn)) return give(CBBOffice->currentText());
    if (CbbDrugKind && name == U("药品类别")) return give(CbbDrugKind->currentText());
    if (CbbCondition && name == U("药品统计项")) return give(CbbCondition->currentText());
    if (EdtCondition && name == U("编码或名称")) return give(EdtCondition->text().trimmed());
    if (EdtCount && name == U("排名数量")) return give(EdtCount->text().trimmed());
    if (EdtDetailCount && name == U("细项数量")) return give(EdtDetailCount->text().trimmed());
    if (CbbChargeKind && name == U("费用类别")) return give(CbbChargeKind->currentText());
    if (Stay) {
        if (name == U("住院编号")) return give(Stay->InpatientSN->text().trimmed());
        // Must be answered here, since the caption loop below does not know this name; the cut
        // drops any time part.
        if (name == U("出院日期")) return give(Stay->InpatientSN->ChosenValue(name).left(10));
        if (name == U("住院天数")) return give(DaysInHospital());
        // The three amount labels are created together, so testing one covers all three. With
        // Balance off these names go on to the base.
        if (Stay->LblPrepay) {
            if (name == U("住院预交")) return give(Stay->LblPrepay->text());
            if (name == U("记账总计")) return give(Stay->LblChargeUp->text());
            if (name == U("余额")) return give(Stay->LblBalance->text());
        }
        for (const char* caption : TStayPicker::kCaptions) {
            if (name == U(caption)) return give(Stay->Value(caption));
        }
    }
    return TFormTmpltReport::frReport1GetValue(name, value);
}

bool RegisterInpatientReports(const std::vector<TInpatientReportDef>& defs) {
    for (const TInpatientReportDef& def : defs) {
        // The factory keeps this address and uses it each time the screen is opened, so the vector
        // must not grow, move or be destroyed after registration. A temporary list passed in would
        // leave it dangling.
        const TInpatientReportDef* d = &def;
        TScreenRegistry::Instance().RegisterClass(
            U(def.ClassName),
            [d](const TScreenContext&) -> QWidget* { return new TFormInpatientReport(*d); });
    }
    // A constant result lets the call serve as the initializer of a namespace-level constant, as
    // below.
    return true;
}

namespace {

const bool kRegistered = RegisterInpatientReports(InpatientReportDefs());

}  // namespace

}  // namespace orvane::client::inpatient
