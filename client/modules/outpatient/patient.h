#pragma once
// The patient master record.

#include <QLabel>
#include <QPushButton>

#include "client/templates/tmplt_detail.h"

namespace orvane::client::outpatient {

class TFormPatientDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormPatientDetail(QWidget* parent = nullptr);

    QLabel* LBLSN = nullptr;           // the patient's 病案编号
    QPushButton* btnYbCard = nullptr;  // "医保刷卡": no insurance interface here

    // Nation "汉族", document type "居民身份证".
    void PresetCtrls() override;
    void SetCtrls() override;
    void btnYbCardClick();
};

}  // namespace orvane::client::outpatient
