#pragma once
// A patient's visits over a period: registrations with their diagnosis, prescriptions and
// charges.

#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/templates/tmplt_report.h"

namespace orvane::client::outpatient {

class TFormPatientRecord : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormPatientRecord(QWidget* parent = nullptr);

    TMyEditGrid* PatientID = nullptr;  // 病案编号
    TMyDate* DateBegin = nullptr;      // 1 January of the server's year at first
    TMyDate* DateEnd = nullptr;

    void BtnReportClick() override;
};

}  // namespace orvane::client::outpatient
