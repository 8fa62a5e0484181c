/*
 * Two query forms built on the report template: they turn their inputs into ReportParam and leave
 * the fetching to the template. The summary form sends its three buttons through one routine,
 * which also picks the print layout and formats the money columns of the pivoted result. The visit
 * form takes one visit number and lists plain rows, coloured by state. Both answer the layout's
 * named values from the inputs that filtered the data, and pass other names on to the template.
 */
#include "client/modules/outpatient/clinic_charge_reports.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/outpatient/clinic_charge.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {


// One date format serves the condition, ParamDate and the printed range, so these agree. Qt gives
// an empty text for an invalid date.
QString Text(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// ---- 门诊收费统计

TFormClinicChargeSum::TFormClinicChargeSum(QWidget* parent) : TFormTmpltReport(parent) {
    setObjectName(QStringLiteral("TFormClinicChargeSum"));
    setWindowTitle(QStringLiteral("门诊收费统计详细内容"));
    const TTemplateTexts& t = LanguageTexts.Template;
    const auto date = [this](const char* name, const char* caption, int x) {
        auto* d = new TMyDate(PnlInput);
        d->setObjectName(QString::fromLatin1(name));
        d->SetLabelCaption(QString::fromUtf8(caption));
        d->SetNotNull(true);
        d->setGeometry(x, 8, 110, 24);
        return d;
    };
    DateBegin = date("DateBegin", "开始日期", 70);
    DateEnd = date("DateEnd", "截止日期", 260);
    // This month so far.
    const QDate today = DateOf(DBDate);
    // Opened on the 17th, the form offers the 1st to the 17th; on the 1st both ends are the same
    // day.
    DateBegin->SetDate(QDate(today.year(), today.month(), 1));
    DateEnd->SetDate(today);

    BtnReport->setText(t.ClinicIncoming);
    BtnDetail = new QPushButton(t.ClinicChargeItem, PnlBtns);
    BtnDetail->setObjectName(QStringLiteral("BtnDetail"));
    BtnRed = new QPushButton(t.ClinicRefundItem, PnlBtns);
    BtnRed->setObjectName(QStringLiteral("BtnRed"));
    if (auto* row = qobject_cast<QHBoxLayout*>(PnlBtns->layout())) {
        // Position 1 puts this button right after the row's first item; the insert at 2 below
        // counts on it being in place.
        row->insertWidget(1, BtnDetail);
        row->insertWidget(2, BtnRed);
    }
    connect(BtnDetail, &QPushButton::clicked, this, [this] { BtnDetailClick(); });
    connect(BtnRed, &QPushButton::clicked, this, [this] { BtnRedClick(); });
    ReportName = QStringLiteral("ClinicChargeTotal");
}

// ReportParam and ReportName keep their values from the previous button, so every field is written
// again before BtnGetReportClick uses them.
void TFormClinicChargeSum::Query(QPushButton* sender, const char* rs_name, const char* sub,
                                 const char* layout) {
    ReportParam.RsName = rs_name;
    ReportParam.SearchStr =
        TReportWhere()
            .Between(QStringLiteral("日期"), Text(DateBegin->Date()), Text(DateEnd->Date()))
            .Text()
            .toStdString();
    ReportParam.ParamDate = Text(DateEnd->Date()).toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = true;
    ReportParam.ParamSub = sub;
    ReportName = QString::fromLatin1(layout);
    BtnGetReportClick(sender);
    // The sums are money.
    for (int i = 0; i < GridReport->ColumnCount(); ++i) {
        // Runs after the fetch because the columns come from the result. A column that already has
        // a format keeps it; in other BCD columns 12.5 shows as 12.50.
        TGridColumn c = GridReport->Column(i);
        if (GridReport->DataSet().Column(c.Field()).DataType == protocol::TFieldType::BCD &&
            c.DisplayFormat().isEmpty())
            c.SetDisplayFormat(QStringLiteral("0.00"));
    }
}

// Uses the same data name as BtnDetailClick; the sub name and the layout tell the two apart.
void TFormClinicChargeSum::BtnReportClick() {
    Query(BtnReport, "ClinicChargeSum", "ChargeTotal", "ClinicChargeTotal");
}

void TFormClinicChargeSum::BtnDetailClick() {
    Query(BtnDetail, "ClinicChargeSum", "ChargeSum", "ClinicChargeSum");
}

// The empty sub name replaces the one left by an earlier income query.
void TFormClinicChargeSum::BtnRedClick() {
    Query(BtnRed, "ClinicRedSum", "", "ClinicRedSum");
}

bool TFormClinicChargeSum::frReport1GetValue(const QString& name, QString& value) {
    if (name == QStringLiteral("开始日期")) {
        value = Text(DateBegin->Date());
        return true;
    }
    if (name == QStringLiteral("截止日期")) {
        value = Text(DateEnd->Date());
        return true;
    }
    return TFormTmpltReport::frReport1GetValue(name, value);
}

// ---- 门诊收费查询

TFormClinicChargeDetail::TFormClinicChargeDetail(QWidget* parent) : TFormTmpltReport(parent) {
    setObjectName(QStringLiteral("TFormClinicChargeDetail"));
    setWindowTitle(QStringLiteral("门诊收费查询"));
    ClinicSN = new TMyEditGrid(PnlInput);
    ClinicSN->setObjectName(QStringLiteral("ClinicSN"));
    ClinicSN->SetLabelCaption(QStringLiteral("门诊编号"));
    ClinicSN->SetNotNull(true);
    ClinicSN->setGeometry(70, 8, 160, 24);
    BindColumnSets(ClinicSN, "Search" + ClinicSN->objectName());
    ClinicSN->OnChange = [this] {
        protocol::TGetSearchParam p;
        p.SearchName = "ClinicSNAllOrderSN";
        p.Condition1 = ClinicSN->text().toStdString();
        ClinicSN->SearchGrid()->LoadData(GetSearch(p));
    };
    ColourByState(GridReport);
    ReportName = QStringLiteral("ClinicChargeDetail");
}

// Asks for unpivoted rows with a single equality on the visit number, then runs the template's own
// handler, which the summary form bypasses.
void TFormClinicChargeDetail::BtnReportClick() {
    ReportParam.RsName = "ClinicChargeDetail";
    ReportParam.SearchStr =
        TReportWhere().Equal(QStringLiteral("门诊编号"), ClinicSN->text()).Text().toStdString();
    ReportParam.ParamDate = DayText(DBDate).toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = false;
    ReportParam.ParamSub.clear();
    TFormTmpltReport::BtnReportClick();
}

bool TFormClinicChargeDetail::frReport1GetValue(const QString& name, QString& value) {
    if (name == QStringLiteral("门诊编号")) {
        value = ClinicSN->text();
        return true;
    }
    return TFormTmpltReport::frReport1GetValue(name, value);
}

ORVANE_REGISTER_SCREEN(TFormClinicChargeSum);
ORVANE_REGISTER_SCREEN(TFormClinicChargeDetail);

}  // namespace orvane::client::outpatient
