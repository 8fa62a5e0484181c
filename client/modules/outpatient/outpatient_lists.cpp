// The list screens of the outpatient module that are configuration only, each registered under
// its class name.

#include "client/modules/outpatient/combo_charge.h"
#include "client/modules/outpatient/outpatient_page.h"
#include "client/modules/outpatient/patient.h"

namespace orvane::client::outpatient {

const std::vector<TListDef>& ListDefs() {
    static const std::vector<TListDef> defs = {
        {"TFormPatientPage",
         "患者信息",
         "Patient",
         "Patient",
         "HandleSN",
         {"ID"},
         {{"HandleSN", "病案编号"}},
         nullptr,
         {},
         []() -> TFormTmpltDetail* { return new TFormPatientDetail(); }},
        {"TFormComboChargePage",
         "组合项目设置",
         "BaseComboCharge",
         "BaseComboCharge",
         "",
         {"ID", "HandleSN"},
         {},
         "启用状态",
         {"停用"},
         []() -> TFormTmpltDetail* { return new TFormComboChargeDetailMix(); }},
    };
    return defs;
}

namespace {

const bool kRegistered = RegisterLists(ListDefs());

}  // namespace

}  // namespace orvane::client::outpatient
