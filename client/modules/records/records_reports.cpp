// The surgery report (a cross tab of the lines by kind per surgeon) and the technology report
// (the technology charges per item), on the inpatient reports' screen.

#include "client/modules/inpatient/inpatient_reports.h"

namespace orvane::client::records {

namespace {

using inpatient::kChargeKind;
using inpatient::kDates;

const std::vector<inpatient::TInpatientReportDef>& Defs() {
    static const std::vector<inpatient::TInpatientReportDef> defs = {
        {"TFormSurgerySum", "手术统计", "SurgerySum", true, kDates, "日期", nullptr, nullptr},
        {"TFormMedicalTechnologySum", "医技统计", "MedicalTechnologySum", false, kChargeKind | kDates, "日期",
         nullptr, nullptr},
    };
    return defs;
}

const bool kRegistered = inpatient::RegisterInpatientReports(Defs());

}  // namespace

}  // namespace orvane::client::records
