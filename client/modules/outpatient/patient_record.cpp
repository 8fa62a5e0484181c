/*
 * Asks for a patient and a period and turns them into the query of the PatientRecord report. The
 * constructor builds three required inputs and presets the period; BtnReportClick writes the
 * criteria into ReportParam, lets the base class run the report and then formats the money columns
 * of the grid.
 */
#include "client/modules/outpatient/patient_record.h"

#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace

TFormPatientRecord::TFormPatientRecord(QWidget* parent) : TFormTmpltReport(parent) {
    setObjectName(QStringLiteral("TFormPatientRecord"));
    setWindowTitle(U("就诊记录详细内容"));
    ReportName = QStringLiteral("PatientRecord");
    PatientID = new TMyEditGrid(PnlInput);
    PatientID->setObjectName(QStringLiteral("PatientID"));
    PatientID->SetLabelCaption(U("病案编号"));
    PatientID->SetNotNull(true);
    PatientID->setGeometry(80, 8, 160, 24);
    BindLookup(PatientID, QStringLiteral("PatientID"));
    DateBegin = new TMyDate(PnlInput);
    DateBegin->setObjectName(QStringLiteral("DateBegin"));
    DateBegin->SetLabelCaption(U("开始日期"));
    DateBegin->SetNotNull(true);
    DateBegin->setGeometry(330, 8, 110, 24);
    DateEnd = new TMyDate(PnlInput);
    DateEnd->setObjectName(QStringLiteral("DateEnd"));
    DateEnd->SetLabelCaption(U("截止日期"));
    DateEnd->SetNotNull(true);
    DateEnd->setGeometry(530, 8, 110, 24);
    // Both ends derive from one reading of the server's date: on 15 March the period runs from 1
    // January to 15 March of the same year.
    const QDate today = DateOf(DBDate);
    DateBegin->SetDate(QDate(today.year(), 1, 1));
    DateEnd->SetDate(today);
}

void TFormPatientRecord::BtnReportClick() {
    // The dates go out in a fixed year-month-day form, whatever way the controls display them.
    const QString begin = DateBegin->Date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = DateEnd->Date().toString(QStringLiteral("yyyy-MM-dd"));
    ReportParam.RsName = "PatientRecord";
    ReportParam.SearchStr = TReportWhere()
                                .Equal(U("病案编号"), PatientID->text())
                                .Between(U("日期"), begin, end)
                                .Text()
                                .toStdString();
    ReportParam.ParamDate = end.toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = false;
    // ReportParam has to be complete before this call, and the column formats follow it because
    // they are applied to the grid as the report leaves it.
    TFormTmpltReport::BtnReportClick();
    for (const char* money : {"挂号费用", "收费金额"}) {
        // A result without this column is passed over by the null test.
        if (auto c = GridReport->ColumnByField(U(money)))
            c->SetDisplayFormat(QStringLiteral("0.00"));
    }
}

namespace {

ORVANE_REGISTER_SCREEN(TFormPatientRecord);

}  // namespace

}  // namespace orvane::client::outpatient
