#pragma once
// The doctors' and prescription reports: the reports over a date range (prescriptions per
// doctor, doctors' workload), the pharmacy's drug settlement and the prescription query.

#include "client/templates/tmplt_report.h"

namespace orvane::client {

class TMyComboBox;
class TMyDate;
class TMyEditGrid;
class TMyLabel;

namespace outpatient {

// A report whose only criteria are the two dates of "日期".
struct TDateReportDef {
    const char* ClassName;
    const char* Caption;
    const char* RsName;  // also the layout's name
    bool Pivot;
};
const std::vector<TDateReportDef>& DateReportDefs();

class TFormDateRangeReport : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormDateRangeReport(const TDateReportDef& def, QWidget* parent = nullptr);

    TMyDate* DateBegin = nullptr;
    TMyDate* DateEnd = nullptr;

    void BtnReportClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;

  protected:
    // The condition of the query; the date range alone unless a screen has more criteria.
    virtual QString SearchCondition() const;
    // Places a criterion after the ones present.
    void PlaceCriterion(QWidget* control, int width);

  private:
    const TDateReportDef& def_;
    int next_x_ = 76;
};

// "门诊药品结算": the drugs of the paid prescriptions per kind, days and office; the two
// pharmacies each see their own kinds only.
class TFormClinicDrugSum : public TFormDateRangeReport {
    Q_OBJECT
  public:
    explicit TFormClinicDrugSum(QWidget* parent = nullptr);

    TMyComboBox* CbbDrugKind = nullptr;
    TMyComboBox* CBBOffice = nullptr;

  protected:
    QString SearchCondition() const override;
    void FormShow() override;
};

// "门诊处方查询": the lines of one prescription; printed only once it is paid.
class TFormClinicRecipeDetail : public TFormTmpltReport {
    Q_OBJECT
  public:
    explicit TFormClinicRecipeDetail(QWidget* parent = nullptr);

    TMyEditGrid* RecipeSN = nullptr;
    TMyLabel *LblRecipeKind = nullptr, *LblClinicSN = nullptr, *LblRecipeDate = nullptr,
             *LblName = nullptr, *LblState = nullptr;

    void BtnReportClick() override;
    void BtnPrintClick() override;
    bool frReport1GetValue(const QString& name, QString& value) override;
    void RecipeSNChange();
};

}  // namespace outpatient
}  // namespace orvane::client
