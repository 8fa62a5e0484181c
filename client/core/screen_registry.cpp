/*
 * Resolves a module and function pair to a screen widget in two steps: an ordered list of rows
 * gives a class name, and a map gives the factory registered under that name. The two halves are
 * filled independently, the rows from the built-in table when the registry is first used, the
 * factories by registrations that may come before or after. They meet only in Create, so a row may
 * name a class that has no factory yet, and nothing reports it until then, when the result is
 * null.
 */
#include "client/core/screen_registry.h"

#include <QWidget>

namespace orvane::client {
namespace {

// Plain pointers to literals need no code to run at startup, so the table is ready even when a
// static registrar in another source file is the first to build the registry. The text is UTF-8
// and becomes QString in the constructor.
struct Row {
    const char* module;
    const char* function;
    const char* class_name;
};

// The built-in function table, in search order.
const Row kFunctions[] = {
    {"报表统计", "门诊医生工作量统计", "TFormClinicDoctorSum"},
    {"报表统计", "门诊收费统计", "TFormClinicChargeSum"},
    {"报表统计", "门诊药房库存查询", "TFormClinicDrugstoreStock"},
    {"报表统计", "门诊药房入出库统计", "TFormClinicDrugstoreSum"},
    {"报表统计", "门诊处方统计", "TFormClinicRecipeSum"},
    {"报表统计", "门诊处方查询", "TFormClinicRecipeDetail"},
    {"报表统计", "住院药品结算", "TFormWardDrugStuffSum"},
    {"报表统计", "用药医嘱查询", "TFormDoctorAdviceDrugView"},
    {"报表统计", "催欠费用", "TFormInpatientAccount"},
    {"报表统计", "夜班统计", "TFormNightSum"},
    {"报表统计", "住院号一日清单", "TFormInpatientDaySum"},
    {"报表统计", "住院号费用清单", "TFormInpatientChargeSum"},
    {"报表统计", "住院号费用统计", "TFormInpatientFeeSum"},
    {"报表统计", "住院收费统计", "TFormWardChargeSum"},
    {"报表统计", "出院费用统计", "TFormOutFeeSum"},
    {"报表统计", "住院药房库存查询", "TFormWardDrugstoreStock"},
    {"报表统计", "住院药房入出库统计", "TFormWardDrugstoreSum"},
    {"报表统计", "住院医生工作量统计", "TFormWardDoctorSum"},
    {"报表统计", "护士工作量统计", "TFormNurseLoadSum"},
    {"报表统计", "手术统计", "TFormSurgerySum"},
    {"报表统计", "医技统计", "TFormMedicalTechnologySum"},
    {"报表统计", "药库采购计划", "TFormWarehouseBuyPlan"},
    {"报表统计", "药库有效期预警", "TFormWarehouseValidityCheck"},
    {"报表统计", "药库库存查询", "TFormWarehouseStock"},
    {"报表统计", "药库入出库统计", "TFormWarehouseSum"},
    {"门诊收费", "收费查询", "TFormClinicChargeDetail"},
    {"门诊收费", "处方查询", "TFormClinicRecipeDetail"},
    {"门诊收费", "收费统计", "TFormClinicChargeSum"},
    {"门诊收费", "医生工作量统计", "TFormClinicDoctorSum"},
    {"门诊收费", "门诊挂号", "TFormRegisterPage"},
    {"门诊收费", "门诊收费", "TFormClinicChargePage"},
    {"门诊收费", "挂号类别设置", "TFormRegisterKindPage"},
    {"门诊医生", "西药处方", "TFormClinicRecipePage"},
    {"门诊医生", "中草药处方", "TFormClinicRecipePage"},
    {"门诊医生", "处方查询", "TFormClinicRecipeDetail"},
    {"门诊医生", "处方统计", "TFormClinicRecipeSum"},
    {"门诊医生", "医生工作量统计", "TFormClinicDoctorSum"},
    {"门诊药房", "处方查询", "TFormClinicRecipeDetail"},
    {"门诊药房", "入出库统计", "TFormClinicDrugstoreSum"},
    {"门诊药房", "库存查询", "TFormClinicDrugstoreStock"},
    {"门诊药房", "确认药库出库", "TFormClinicDrugstoreInPage"},
    {"门诊药房", "确认药库入库", "TFormClinicDrugstoreOutPage"},
    {"门诊药房", "药房内部入库", "TFormClinicDrugstoreInPage"},
    {"门诊药房", "药房内部出库", "TFormClinicDrugstoreOutPage"},
    {"门诊药房", "药房报损出库", "TFormClinicDrugstoreOutPage"},
    {"门诊药房", "药房盘点", "TFormClinicDrugstoreCheckPage"},
    {"门诊药房", "药房日结", "TFormClinicDrugstoreCheckDayPage"},
    {"门诊药房", "西药处方", "TFormClinicRecipePage"},
    {"门诊药房", "中草药处方", "TFormClinicRecipePage"},
    {"门诊药房", "西药发药", "TFormClinicRecipePage"},
    {"门诊药房", "中草药发药", "TFormClinicRecipePage"},
    {"门诊药房", "门诊药品结算", "TFormClinicDrugSum"},
    {"住院药房", "住院药品结算", "TFormWardDrugStuffSum"},
    {"住院药房", "用药医嘱查询", "TFormDoctorAdviceDrugView"},
    {"住院药房", "入出库统计", "TFormWardDrugstoreSum"},
    {"住院药房", "库存查询", "TFormWardDrugstoreStock"},
    {"住院药房", "确认药库出库", "TFormWardDrugstoreInPage"},
    {"住院药房", "确认药库入库", "TFormWardDrugstoreOutPage"},
    {"住院药房", "用药医嘱审核", "TFormDADrugAudit"},
    {"住院药房", "医嘱摆药", "TFormDoctorAdviceDrugSendPage"},
    {"住院药房", "医嘱退药", "TFormDoctorAdviceDrugRedSendPage"},
    {"住院药房", "药房内部入库", "TFormWardDrugstoreInPage"},
    {"住院药房", "药房内部出库", "TFormWardDrugstoreOutPage"},
    {"住院药房", "药房报损出库", "TFormWardDrugstoreOutPage"},
    {"住院药房", "药房盘点", "TFormWardDrugstoreCheckPage"},
    {"住院药房", "药房日结", "TFormWardDrugstoreCheckDayPage"},
    {"医嘱管理", "医生工作量统计", "TFormWardDoctorSum"},
    {"医嘱管理", "科室工作量统计", "TFormOfficeLoadSum"},
    {"医嘱管理", "护士工作量统计", "TFormNurseLoadSum"},
    {"医嘱管理", "长期医嘱登记", "TFormDABookPage"},
    {"医嘱管理", "临时医嘱登记", "TFormDABookPage"},
    {"医嘱管理", "用药医嘱审核", "TFormDADrugAudit"},
    {"医嘱管理", "医嘱执行", "TFormDAExec"},
    {"医嘱管理", "执行单打印", "TFormDoctorAdviceExecBill"},
    {"医嘱管理", "医嘱摆药", "TFormDoctorAdviceDrugSendPage"},
    {"医嘱管理", "医嘱退费", "TFormDoctorAdviceRefund"},
    {"医嘱管理", "医嘱退药", "TFormDoctorAdviceDrugRedSendPage"},
    {"医嘱管理", "给药方式设置", "TFormAdministrationMethodPage"},
    {"医嘱管理", "执行频率设置", "TFormExecuteFreqPage"},
    {"住院管理", "一日清单", "TFormInpatientDaySum"},
    {"住院管理", "费用清单", "TFormInpatientChargeSum"},
    {"住院管理", "费用统计", "TFormInpatientFeeSum"},
    {"住院管理", "夜班统计", "TFormNightSum"},
    {"住院管理", "入院登记", "TFormInpatientPage"},
    {"住院管理", "转科转床", "TFormChangeInpatientPage1"},
    {"住院管理", "催欠费用", "TFormInpatientAccount"},
    {"住院管理", "夜班登记", "TFormNightPage"},
    {"住院管理", "夜班类别设置", "TFormNightKindPage"},
    {"住院收费", "出院费用统计", "TFormOutFeeSum"},
    {"住院收费", "费用统计", "TFormInpatientFeeSum"},
    {"住院收费", "费用清单", "TFormInpatientChargeSum"},
    {"住院收费", "一日清单", "TFormInpatientDaySum"},
    {"住院收费", "收费统计", "TFormWardChargeSum"},
    {"住院收费", "住院预交费", "TFormInpatientPrepayPage"},
    {"住院收费", "出院结算", "TFormInpatientOutPage"},
    {"手术管理", "手术统计", "TFormSurgerySum"},
    {"手术管理", "手术登记", "TFormSurgeryBookPage"},
    {"手术管理", "手术退费", "TFormSurgeryRefund"},
    {"手术管理", "麻醉方式设置", "TFormAnaesthesiaPage"},
    {"手术管理", "术口类别设置", "TFormIncisionKindPage"},
    {"医技管理", "医技统计", "TFormMedicalTechnologySum"},
    {"医技管理", "医技申请", "TFormDABookPage"},
    {"医技管理", "医技执行", "TFormDAExec"},
    {"医技管理", "医技退费", "TFormDoctorAdviceRefund"},
    {"医技管理", "影像类型设置", "TFormImagingKindPage"},
    {"医技管理", "影像部位设置", "TFormImagingPartPage"},
    {"医技管理", "影像方法设置", "TFormImagingMethodPage"},
    {"医技管理", "影像检查报告", "TFormImagingReportPage"},
    {"医技管理", "影像报告模板设置", "TFormImagingReportTemplatePage"},
    {"院长查询", "门诊医生工作量统计", "TFormClinicDoctorSum"},
    {"院长查询", "门诊收费统计", "TFormClinicChargeSum"},
    {"院长查询", "住院收费统计", "TFormWardChargeSum"},
    {"院长查询", "护士工作量统计", "TFormNurseLoadSum"},
    {"院长查询", "手术统计", "TFormSurgerySum"},
    {"院长查询", "医技统计", "TFormMedicalTechnologySum"},
    {"院长查询", "药库库存查询", "TFormWarehouseStock"},
    {"院长查询", "用药统计", "TFormUseDrugSum"},
    {"院长查询", "药品排名", "TFormUseDrugRank"},
    {"院长查询", "医生用药排名", "TFormUseDrugRankDoctor"},
    {"院长查询", "住院费用统计", "TFormInAllFeeSum"},
    {"院长查询", "住院医生工作量统计", "TFormWardDoctorSum"},
    {"院长查询", "在院查询", "TFormInpatientSum"},
    {"院长查询", "出院汇总", "TFormInpatientOutSum"},
    {"院长查询", "出院统计", "TFormInpatientOutSumDays"},
    {"药房管理", "确认药库出库", "TFormClinicDrugstoreInPage"},
    {"药房管理", "确认药库入库", "TFormClinicDrugstoreOutPage"},
    {"药房管理", "药房内部入库", "TFormClinicDrugstoreInPage"},
    {"药房管理", "药房内部出库", "TFormClinicDrugstoreOutPage"},
    {"药房管理", "药房报损出库", "TFormClinicDrugstoreOutPage"},
    {"药房管理", "药房盘点", "TFormClinicDrugstoreCheckPage"},
    {"药房管理", "药房日结", "TFormClinicDrugstoreCheckDayPage"},
    {"药房管理", "药房库存查询", "TFormClinicDrugstoreStock"},
    {"药房管理", "药房入出库统计", "TFormClinicDrugstoreSum"},
    {"药房管理", "西药处方", "TFormClinicRecipePage"},
    {"药房管理", "中草药处方", "TFormClinicRecipePage"},
    {"药房管理", "西药发药", "TFormClinicRecipePage"},
    {"药房管理", "中草药发药", "TFormClinicRecipePage"},
    {"药房管理", "处方查询", "TFormClinicRecipeDetail"},
    {"药房管理", "门诊药品结算", "TFormClinicDrugSum"},
    {"药房管理", "用药医嘱审核", "TFormDADrugAudit"},
    {"药房管理", "医嘱摆药", "TFormDoctorAdviceDrugSendPage"},
    {"药房管理", "医嘱退药", "TFormDoctorAdviceDrugRedSendPage"},
    {"药房管理", "用药医嘱查询", "TFormDoctorAdviceDrugView"},
    {"药房管理", "住院药品结算", "TFormWardDrugStuffSum"},
    {"西药房管理", "确认药库出库", "TFormClinicDrugstoreInPage"},
    {"西药房管理", "确认药库入库", "TFormClinicDrugstoreOutPage"},
    {"西药房管理", "药房内部入库", "TFormClinicDrugstoreInPage"},
    {"西药房管理", "药房内部出库", "TFormClinicDrugstoreOutPage"},
    {"西药房管理", "药房报损出库", "TFormClinicDrugstoreOutPage"},
    {"西药房管理", "药房盘点", "TFormClinicDrugstoreCheckPage"},
    {"西药房管理", "药房日结", "TFormClinicDrugstoreCheckDayPage"},
    {"西药房管理", "药房库存查询", "TFormClinicDrugstoreStock"},
    {"西药房管理", "药房入出库统计", "TFormClinicDrugstoreSum"},
    {"西药房管理", "西药处方", "TFormClinicRecipePage"},
    {"西药房管理", "西药发药", "TFormClinicRecipePage"},
    {"西药房管理", "处方查询", "TFormClinicRecipeDetail"},
    {"西药房管理", "门诊药品结算", "TFormClinicDrugSum"},
    {"西药房管理", "用药医嘱审核", "TFormDADrugAudit"},
    {"西药房管理", "医嘱摆药", "TFormDoctorAdviceDrugSendPage"},
    {"西药房管理", "医嘱退药", "TFormDoctorAdviceDrugRedSendPage"},
    {"西药房管理", "用药医嘱查询", "TFormDoctorAdviceDrugView"},
    {"西药房管理", "住院药品结算", "TFormWardDrugStuffSum"},
    {"中草药房管理", "确认药库出库", "TFormClinicDrugstoreInPage"},
    {"中草药房管理", "确认药库入库", "TFormClinicDrugstoreOutPage"},
    {"中草药房管理", "药房内部入库", "TFormClinicDrugstoreInPage"},
    {"中草药房管理", "药房内部出库", "TFormClinicDrugstoreOutPage"},
    {"中草药房管理", "药房报损出库", "TFormClinicDrugstoreOutPage"},
    {"中草药房管理", "药房盘点", "TFormClinicDrugstoreCheckPage"},
    {"中草药房管理", "药房日结", "TFormClinicDrugstoreCheckDayPage"},
    {"中草药房管理", "药房库存查询", "TFormClinicDrugstoreStock"},
    {"中草药房管理", "药房入出库统计", "TFormClinicDrugstoreSum"},
    {"中草药房管理", "中草药处方", "TFormClinicRecipePage"},
    {"中草药房管理", "中草药发药", "TFormClinicRecipePage"},
    {"中草药房管理", "处方查询", "TFormClinicRecipeDetail"},
    {"中草药房管理", "门诊药品结算", "TFormClinicDrugSum"},
    {"中草药房管理", "用药医嘱审核", "TFormDADrugAudit"},
    {"中草药房管理", "医嘱摆药", "TFormDoctorAdviceDrugSendPage"},
    {"中草药房管理", "医嘱退药", "TFormDoctorAdviceDrugRedSendPage"},
    {"中草药房管理", "用药医嘱查询", "TFormDoctorAdviceDrugView"},
    {"中草药房管理", "住院药品结算", "TFormWardDrugStuffSum"},
    {"药库管理", "入出库统计", "TFormWarehouseSum"},
    {"药库管理", "库存查询", "TFormWarehouseStock"},
    {"药库管理", "采购计划", "TFormWarehouseBuyPlan"},
    {"药库管理", "有效期预警", "TFormWarehouseValidityCheck"},
    {"药库管理", "供应商设置", "TFormProviderPage"},
    {"药库管理", "药库设置", "TFormWarehousePage"},
    {"药库管理", "库位设置", "TFormWarehouseLocationPage"},
    {"药库管理", "采购入库", "TFormWarehouseInPage"},
    {"药库管理", "内部入库", "TFormWarehouseInPage"},
    {"药库管理", "退货出库", "TFormWarehouseOutPage"},
    {"药库管理", "内部出库", "TFormWarehouseOutPage"},
    {"药库管理", "报损出库", "TFormWarehouseOutPage"},
    {"药库管理", "药库盘点", "TFormWarehouseCheckPage"},
    {"药库管理", "药库日结", "TFormWarehouseCheckDayPage"},
    {"价格管理", "药品价格", "TFormPriceDrugPage"},
    {"价格管理", "材料价格", "TFormPriceStuffPage"},
    {"价格管理", "床位价格", "TFormPriceBedPage"},
    {"价格管理", "收费项目价格", "TFormPriceChargePage"},
    {"医保管理", "药品编码", "TFormYbCodeDrug"},
    {"医保管理", "材料编码", "TFormYbCodeStuff"},
    {"医保管理", "床位编码", "TFormYbCodeBed"},
    {"医保管理", "收费项目编码", "TFormYbCodeCharge"},
    {"基础设置", "部门管理", "TFormDepartmentPage"},
    {"基础设置", "科室管理", "TFormOfficePage"},
    {"基础设置", "人员类别管理", "TFormPersonnelTypePage"},
    {"基础设置", "人员管理", "TFormPersonnelPage"},
    {"基础设置", "生产企业设置", "TFormManufacturerPage"},
    {"基础设置", "药品类别", "TFormDrugKindPage"},
    {"基础设置", "药品剂型", "TFormDrugFormPage"},
    {"基础设置", "药品统计项", "TFormDrugStatPage"},
    {"基础设置", "材料类别", "TFormStuffKindPage"},
    {"基础设置", "材料统计项", "TFormStuffStatPage"},
    {"基础设置", "床位类别", "TFormBedKindPage"},
    {"基础设置", "床位统计项", "TFormBedStatPage"},
    {"基础设置", "收费项目类别", "TFormChargeKindPage"},
    {"基础设置", "收费项目统计项", "TFormChargeStatPage"},
    {"基础设置", "药品编码", "TFormDrugCodePage"},
    {"基础设置", "材料编码", "TFormStuffCodePage"},
    {"基础设置", "床位编码", "TFormBedCodePage"},
    {"基础设置", "收费项目编码", "TFormChargeCodePage"},
    {"基础设置", "组合项目设置", "TFormComboChargePage"},
    {"授权中心", "用户分组", "TFormUserGroupPage"},
    {"授权中心", "用户管理", "TFormUserPage"},
    {"用户中心", "修改密码", "TFormCorPwd"},
    {"用户中心", "重新登录", ""},
    {"用户中心", "退出系统", ""},
    {"住院病历", "病历登记", "TFormInpatientListPage"},
    {"住院病历", "病历模板", "TFormEmrTemplatePage"},
    {"妇产科管理", "出生证", "TFormBirthCertificatePage"},
    {"患者管理", "患者信息", "TFormPatientPage"},
    {"患者管理", "就诊记录", "TFormPatientRecord"},
};

}  // namespace

// Built on the first call, whichever caller that is. The registration macros create static
// objects, and their order across source files is not defined, so a global registry object could
// still be unconstructed when the first of them runs; a local static cannot. The private
// constructor keeps other code from making a second registry.
TScreenRegistry& TScreenRegistry::Instance() {
    static TScreenRegistry registry;
    return registry;
}

// Copies the table in its written order, which Find relies on for precedence. The factory map
// stays empty here, so class names are not checked against it.
TScreenRegistry::TScreenRegistry() {
    for (const Row& r : kFunctions) {
        // An empty literal becomes an empty QString, which is how the rows for "重新登录" and "退出系统"
        // come to have no screen in Create.
        functions_.push_back({QString::fromUtf8(r.module), QString::fromUtf8(r.function),
                              QString::fromUtf8(r.class_name)});
    }
}

// The name need not occur in the function table; such a factory is stored but stays out of
// Create's reach until AddFunction adds a row naming it. One factory can serve many rows: "西药处方"
// and "中草药处方" under "门诊医生" both lead to TFormClinicRecipePage, and only the context passed to the
// factory tells them apart.
void TScreenRegistry::RegisterClass(const QString& class_name, TScreenFactory factory) {
    // Assignment through the index replaces an earlier factory without notice, so the last
    // registration wins. For two static registrations of one name in different source files, which
    // one is last depends on initialization order.
    classes_[class_name] = std::move(factory);
}

// Removes only the factory. Rows naming the class stay in the list, so Find still returns them
// while Create gives null until the class is registered again. An unknown name is ignored.
void TScreenRegistry::UnregisterClass(const QString& class_name) {
    classes_.erase(class_name);
}

// Tests for the entry, not for a callable factory: a class registered with an empty std::function
// counts as present here, yet Create returns null for it.
bool TScreenRegistry::HasClass(const QString& class_name) const {
    return classes_.count(class_name) > 0;
}

// Names come out in the map's sorted order, not in order of registration, and each appears once
// however often it was registered. Classes that appear only in function rows are not included.
QStringList TScreenRegistry::ClassNames() const {
    QStringList names;
    for (const auto& [name, factory] : classes_) names << name;
    return names;
}

// No check for duplicates is made. Adding "住院药房", "库存查询" with another class has no effect on
// lookups, because the built-in row for that pair is met first; to change the screen of an
// existing function, register a different factory under its class name instead.
void TScreenRegistry::AddFunction(const QString& module, const QString& function,
                                  const QString& class_name) {
    // Growing the vector may move its rows, so a pointer obtained from Find, or an iterator over
    // Functions(), must not be kept across this call.
    functions_.push_back({module, function, class_name});
}

// Both keys are needed because function names repeat between modules: "库存查询" gives
// TFormClinicDrugstoreStock under "门诊药房", TFormWardDrugstoreStock under "住院药房" and
// TFormWarehouseStock under "药库管理". The result points into the registry's own list, so the caller
// must not delete it.
const TFunctionRow* TScreenRegistry::Find(const QString& module, const QString& function) const {
    for (const TFunctionRow& row : functions_) {
        // Neither string is trimmed, so a stray space in a module or function name prevents a
        // match.
        if (row.Module.compare(module, Qt::CaseInsensitive) == 0 && row.Function == function)
            return &row;
    }
    return nullptr;
}

// Takes the first matching row only; when its class has no factory, later rows for the same pair
// are not tried. For "门诊药房" and "西药发药" the row names TFormClinicRecipePage, and the factory under
// that name builds the widget. The new widget is not recorded here, so the caller has to take
// ownership.
QWidget* TScreenRegistry::Create(const TScreenContext& context) const {
    // Caption plays no part in the lookup; it is just handed on to the factory.
    const TFunctionRow* row = Find(context.Module, context.Function);
    // Null covers both an unknown function and a known one without a screen. A caller that must
    // tell them apart has to call Find itself.
    if (!row || row->ClassName.isEmpty()) return nullptr;
    const auto it = classes_.find(row->ClassName);
    // Calling an empty std::function would throw std::bad_function_call, so an empty factory is
    // treated like a missing one.
    if (it == classes_.end() || !it->second) return nullptr;
    // The factory gets the whole context and runs from its place in the map, so it must not
    // unregister or replace its own class while running. Its result is returned unchecked and may
    // itself be null.
    return it->second(context);
}

}  // namespace orvane::client
