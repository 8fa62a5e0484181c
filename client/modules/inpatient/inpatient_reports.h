#pragma once
// The inpatient reports: the arrears list of a ward, a stay's fee list, one-day list and fee
// statistics, the fees of every stay, the stays in the wards, the discharges and their fees, the
// inpatient cashiers' takings and the night duties. They differ only in their criteria and
// record sets, so one screen reads its definition from a table.

#include <vector>

#include "client/templates/tmplt_report.h"

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;

namespace inpatient {

class TStayPicker;

// The criteria a report offers, in the order its condition joins them.
enum TInpatientCriteria : unsigned {
    kBalance = 1,  // EdtBalance 余额下限: 余额<= the limit
    kOffice = 2,   // CBBOffice, labelled and compared as the definition's office column
    kStay = 4,     // InpatientSN 住院编号 with the stay's summary and balance
    kDates = 8,    // DateBegin, DateEnd: the definition's date column between
    kDay = 16,     // DTBegin 统计日期: 日期 = the day
    kChargeKind = 32,  // CbbChargeKind 费用类别 (list "医技收费类别"): 费用类别 = the kind
};

struct TInpatientReportDef {
    const char* ClassName;
    const char* Caption;
    const char* RsName;  // also the layout's name
    bool Pivot;
    unsigned Criteria;
    const char* DateColumn;    // with kDates
    const char* OfficeColumn;  // with kOffice: "住院病区" or "科室"
    const char* OfficeList;    // its dictionary
};
const std::vector<TInpatientReportDef>& InpatientReportDefs();
// Registers each definition under its class name (the definitions must outlive the program).
bool RegisterInpatientReports(const std::vector<TInpatientReportDef>& defs);

class TFormInpatientReport : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormInpatientReport(const TInpatientReportDef& def, QWidget* parent = nullptr);

    TMyEdit* EdtBalance = nullptr;
    TMyComboBox* CBBOffice = nullptr;
    TMyComboBox* CbbChargeKind = nullptr;
    TStayPicker* Stay = nullptr;
    TMyDate* DateBegin = nullptr;
    TMyDate* DateEnd = nullptr;
    TMyDate* DTBegin = nullptr;

    const TInpatientReportDef& Def() const { return def_; }
    QString SearchCondition() const;
    // Whole days from admission to discharge, or to the server's day while the stay lasts.
    QString DaysInHospital() const;

    void BtnReportClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    void FormShow() override;

  private:
    void Place(QWidget* control, int width);

    const TInpatientReportDef& def_;
    int next_x_ = 0;
    int next_y_ = 8;
};

}  // namespace inpatient
}  // namespace orvane::client
