#pragma once
// The charge reports: the income, cashier and refund summaries of a date range, and every charge
// line of one visit.

#include "client/templates/tmplt_report.h"

class QPushButton;

namespace orvane::client {

class TMyDate;
class TMyEditGrid;

namespace outpatient {

class TFormClinicChargeSum : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormClinicChargeSum(QWidget* parent = nullptr);

    TMyDate* DateBegin = nullptr;
    TMyDate* DateEnd = nullptr;
    QPushButton* BtnDetail = nullptr;  // "收费统计"
    QPushButton* BtnRed = nullptr;     // "退费统计"

    // "收入合计": the income of each day by kind.
    void BtnReportClick() override;
    // "收费统计": the income of each cashier by kind.
    void BtnDetailClick();
    // "退费统计": the cancelled and refunded lines of each day by kind.
    void BtnRedClick();
    bool frReport1GetValue(const QString& name, QString& value) override;

  private:
    void Query(QPushButton* sender, const char* rs_name, const char* sub, const char* layout);
};

class TFormClinicChargeDetail : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormClinicChargeDetail(QWidget* parent = nullptr);

    TMyEditGrid* ClinicSN = nullptr;

    void BtnReportClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;
};

}  // namespace outpatient
}  // namespace orvane::client
