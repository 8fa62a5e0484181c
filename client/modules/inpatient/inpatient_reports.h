#pragma once
// The ward reports: the arrears list of a ward, a stay's fee list, one-day list and fee
// statistics, the fees of every stay, the stays in the wards, the discharges and their fees, the
// inpatient cashiers' takings and the night duties; the orders module adds its own (drug orders,
// workloads, drug use and rankings). They differ only in their criteria and record sets, so one
// screen reads its definition from a table.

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
    kModuleKinds = 1,  // no control: 类别 in the drug kinds of the module it was opened under
    kBalance = 2,      // EdtBalance 余额下限: 余额<= the limit
    kOffice = 4,       // CBBOffice, labelled and compared as the definition's office column
    kDrugKind = 8,     // CbbDrugKind 药品类别 (the module's kinds): 类别 = the kind
    kChargeKind = 16,  // CbbChargeKind 费用类别 (list "医技收费类别"): 费用类别 = the kind
    kStay = 32,        // InpatientSN 住院编号 with the stay's summary (and balance, see Balance)
    kDates = 64,       // DateBegin, DateEnd: the definition's date column between
    kDay = 128,        // DTBegin 统计日期: 日期 = the day
    kStatItem = 256,   // CbbCondition 药品统计项: 药品统计项 like the item ("所有药品" adds nothing)
    kCodeOrName = 512, // EdtCondition 编码或名称: (编码 like or 名称 like)
    kCount = 1024,     // EdtCount 排名数量: the number of rows (ParamTop)
    kDetailCount = 2048,  // EdtDetailCount 细项数量: detail rows per master row
};

struct TInpatientReportDef {
    const char* ClassName;
    const char* Caption;
    const char* RsName;  // also the layout's name unless Layout names another
    bool Pivot = false;
    unsigned Criteria = 0;
    const char* DateColumn = nullptr;    // with kDates
    const char* OfficeColumn = nullptr;  // with kOffice: "住院病区" or "科室"
    const char* OfficeList = nullptr;    // its dictionary
    const char* StaySearch = "InpatientSN";  // with kStay: the look-up
    bool Balance = true;                 // with kStay: the stay's prepayment, charges and balance
    const char* DateNames[2] = {"DateBegin", "DateEnd"};
    const char* DetailRsName = nullptr;  // a master/detail report's detail set and its keys
    const char* DetailKeys = nullptr;
    const char* Layout = nullptr;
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
    TMyComboBox* CbbDrugKind = nullptr;
    TMyComboBox* CbbChargeKind = nullptr;
    TStayPicker* Stay = nullptr;
    TMyDate* DateBegin = nullptr;
    TMyDate* DateEnd = nullptr;
    TMyDate* DTBegin = nullptr;
    TMyComboBox* CbbCondition = nullptr;
    TMyEdit* EdtCondition = nullptr;
    TMyEdit* EdtCount = nullptr;
    TMyEdit* EdtDetailCount = nullptr;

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
    QString Module() const { return property("Hint").toString(); }

    const TInpatientReportDef& def_;
    int next_x_ = 0;
    int next_y_ = 8;
};

}  // namespace inpatient
}  // namespace orvane::client
