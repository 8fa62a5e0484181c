#pragma once
// The stock reports of the warehouses and pharmacies: current stock, movements over a period,
// the buy plan and the expiry warning. They differ only in their criteria and record sets, so
// one screen reads its definition from a table.

#include <vector>

#include "client/templates/tmplt_report.h"

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEdit;

namespace pharmacy {

// The criteria a report offers, in the order its condition joins them.
enum TStockCriteria : unsigned {
    kDrugKind = 1,      // CbbDrugKind 药品类别 (the pharmacy's kinds only)
    kEnabled = 2,       // CbbEnabled 启用状态
    kWarehouse = 4,     // CbbWarehouse, labelled and compared as its column
    kDates = 8,         // DateBegin, DateEnd: 日期 between
    kCodeOrName = 16,   // EdtCondition: (编码 like or 名称 like)
    kPeriod = 32,       // CbbPeriod 预警期限: 有效期 within so many months
};

struct TStockReportDef {
    const char* ClassName;
    const char* Caption;
    const char* RsName;     // the plain set; a clinic pharmacy module adds its variant
    const char* Layout;
    unsigned Criteria;
    const char* Warehouse;  // the warehouse column ("查询药库", ...) or null
    bool ClinicVariant;     // "西药房管理" → RsName + "Xyf", "中草药房管理" → + "Zyf"
};
const std::vector<TStockReportDef>& StockReportDefs();

class TFormStockReport : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormStockReport(const TStockReportDef& def, QWidget* parent = nullptr);

    TMyComboBox* CbbDrugKind = nullptr;
    TMyComboBox* CbbEnabled = nullptr;
    TMyComboBox* CbbWarehouse = nullptr;
    TMyDate* DateBegin = nullptr;
    TMyDate* DateEnd = nullptr;
    TMyEdit* EdtCondition = nullptr;
    TMyComboBox* CbbPeriod = nullptr;

    const TStockReportDef& Def() const { return def_; }
    // The record set of the module the screen was opened under.
    QString RsName() const;
    QString SearchCondition() const;

    void BtnReportClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    void FormShow() override;

  private:
    void Place(QWidget* control, int width);

    const TStockReportDef& def_;
    int next_x_ = 76;
};

}  // namespace pharmacy
}  // namespace orvane::client
