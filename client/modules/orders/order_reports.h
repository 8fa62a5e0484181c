#pragma once
// The order reports: the ward reports of the order functions (drug orders, ward drug
// settlement, workloads, drug use and rankings, on the ward report screen) and the execution
// sheets of a ward's day.

#include "client/templates/tmplt_report.h"

namespace orvane::client {

class TMyComboBox;
class TMyDate;

namespace orders {

// 执行单打印: the orders in force on a day in a ward, on the sheet of their kind.
class TFormDoctorAdviceExecBill : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormDoctorAdviceExecBill(QWidget* parent = nullptr);

    TMyComboBox* CbbWardOffice = nullptr;
    TMyComboBox* CBBBed = nullptr;
    TMyComboBox* CbbKind = nullptr;
    TMyDate* DT1 = nullptr;

    QString SearchCondition() const;
    void BtnReportClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    void FormShow() override;
};

}  // namespace orders
}  // namespace orvane::client
