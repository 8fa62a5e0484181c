// The surgery report (a cross tab of the lines by kind per surgeon) and the technology report
// (the technology charges per item), on the inpatient reports' screen.

#include "client/modules/inpatient/inpatient_reports.h"

namespace orvane::client::records {

namespace {

using inpatient::kChargeKind;
using inpatient::kDates;

const std::vector<inpatient::TInpatientReportDef>& Defs() {
    static const std::vector<inpatient::TInpatientReportDef> defs = {
        {.ClassName = "TFormSurgerySum", .Caption = "手术统计", .RsName = "SurgerySum", .Pivot = true,
         .Criteria = kDates, .DateColumn = "日期"},
        {.ClassName = "TFormMedicalTechnologySum", .Caption = "医技统计", .RsName = "MedicalTechnologySum",
         .Criteria = kChargeKind | kDates, .DateColumn = "日期"},
    };
    return defs;
}

const bool kRegistered = inpatient::RegisterInpatientReports(Defs());

}  // namespace

}  // namespace orvane::client::records
