// The screen definitions of the code tables, catalogue codes, users and user groups.

#include "client/modules/catalogue/catalogue_screens.h"

namespace orvane::client::catalogue {

namespace {

using K = TInputKind;

// Builds the _Name input that nearly all definitions carry; only the label changes from screen to
// screen. Text inputs need no source of choices, so the last member stays null. Members are filled
// by position, and label and name are both strings, so swapping them would still compile.
TInputDef Name(const char* label) {
    return {"_Name", label, true, K::Text, nullptr};
}
// The shared Memo input, with its flag false where Name sets it true. ContactInputs, 给药方式, 执行频率
// and 药库 use it as their last input, so a change here reaches all of those screens.
TInputDef Memo() {
    return {"Memo", "备注", false, K::Text, nullptr};
}

// A code table holding a name only.
TScreenDef NameTable(const char* page, const char* detail, const char* caption, const char* sheet,
                     const char* label) {
    // The single sheet argument fills both the fourth and the fifth member, so a table whose two
    // names differ cannot be built here and has to be written out in MakeDefs. For 部门, both become
    // DictDepartment, the inputs are just _Name labelled 部门名称, the seventh member is empty and no
    // hook is set.
    return {page, detail, caption, sheet, sheet, {Name(label)}, "", TScreenHook::None};
}

// Providers and manufacturers share their inputs.
std::vector<TInputDef> ContactInputs(const char* name_label) {
    // Returns a fresh list by value, so the provider and manufacturer definitions each own their
    // inputs. Only the label of the first input differs; an input added here appears for both.
    return {Name(name_label),
            {"Address", "地址", false, K::Text, nullptr},
            {"Contacter", "联系人", false, K::Text, nullptr},
            {"Tel", "电话", false, K::Text, nullptr},
            {"Fax", "传真", false, K::Text, nullptr},
            {"Email", "Email", false, K::Text, nullptr},
            {"QQ", "QQ", false, K::Text, nullptr},
            {"BankAccount", "银行账号", false, K::Text, nullptr},
            Memo()};
}

// Builds the whole table in display-independent order: FindScreen matches on class names, and
// those are unique here. Rules to keep when adding an entry: List, Lookup and CheckGroup inputs
// carry a fifth member naming their choices, while the other kinds leave it null; the fourth and
// fifth strings of a screen are equal except for the four catalogue codes; and a screen whose
// seventh member is 启用状态 also has an _Enabled input. Members are positional, so the compiler does
// not notice two strings in the wrong order.
std::vector<TScreenDef> MakeDefs() {
    std::vector<TScreenDef> d;
    // ---- Code tables.
    d.push_back(NameTable("TFormDepartmentPage", "TFormDepartmentDetail", "部门管理列表页",
                          "DictDepartment", "部门名称"));
    // Label and source of a List are separate strings: the input is labelled 所属部门, but its choices
    // go by the name 部门. Rewording the label must leave the source name alone.
    d.push_back({"TFormOfficePage",
                 "TFormOfficeDetail",
                 "科室管理列表页",
                 "BaseOffice",
                 "BaseOffice",
                 {Name("科室名称"), {"DepartmentID", "所属部门", true, K::List, "部门"}},
                 "",
                 TScreenHook::None});
    d.push_back(NameTable("TFormPersonnelTypePage", "TFormPersonnelTypeDetail", "人员类别列表页",
                          "DictPersonnelType", "类别名称"));
    // The seventh member 启用状态 goes together with the _Enabled input at the end of the list. The
    // source of SexID is the ASCII name Sex, unlike the Chinese source names of the other lists
    // here.
    d.push_back({"TFormPersonnelPage",
                 "TFormPersonnelDetail",
                 "人员列表页",
                 "BasePersonnel",
                 "BasePersonnel",
                 {Name("人员姓名"),
                  {"SexID", "性别", true, K::List, "Sex"},
                  {"OfficeID", "所属科室", true, K::List, "科室"},
                  {"PersonnelTypeID", "人员类别", true, K::List, "人员类别"},
                  {"IsSurgery", "手术资格", true, K::List, "手术资格"},
                  {"_Enabled", "启用状态", true, K::List, "启用状态"}},
                 "启用状态",
                 TScreenHook::None});
    d.push_back(NameTable("TFormDrugKindPage", "TFormDrugKindDetail", "药品类别列表页",
                          "DictDrugKind", "类别名称"));
    d.push_back(NameTable("TFormDrugFormPage", "TFormDrugFormDetail", "药品剂型列表页",
                          "DictDrugForm", "剂型名称"));
    d.push_back(NameTable("TFormDrugStatPage", "TFormDrugStatDetail", "药品统计项列表页",
                          "DictDrugStat", "统计项"));
    d.push_back(NameTable("TFormStuffKindPage", "TFormStuffKindDetail", "材料类别列表页",
                          "DictStuffKind", "类别名称"));
    d.push_back(NameTable("TFormStuffStatPage", "TFormStuffStatDetail", "材料统计项列表页",
                          "DictStuffStat", "统计项"));
    d.push_back(NameTable("TFormBedKindPage", "TFormBedKindDetail", "床位类别列表页", "DictBedKind",
                          "类别名称"));
    d.push_back(NameTable("TFormBedStatPage", "TFormBedStatDetail", "床位统计项列表页",
                          "DictBedStat", "统计项"));
    d.push_back(NameTable("TFormChargeKindPage", "TFormChargeKindDetail", "收费项目类别列表页",
                          "DictChargeKind", "类别名称"));
    d.push_back(NameTable("TFormChargeStatPage", "TFormChargeStatDetail", "收费项目统计项列表页",
                          "DictChargeStat", "统计项"));
    // Not a NameTable, because three Decimal fee inputs follow the name.
    d.push_back({"TFormRegisterKindPage",
                 "TFormRegisterKindDetail",
                 "挂号类别列表页",
                 "DictRegisterKind",
                 "DictRegisterKind",
                 {Name("挂号类别"),
                  {"FeeRegister", "挂号费", true, K::Decimal, nullptr},
                  {"FeeCheck", "诊查费", true, K::Decimal, nullptr},
                  {"FeeBook", "病历费", true, K::Decimal, nullptr}},
                 "",
                 TScreenHook::None});
    d.push_back(NameTable("TFormNightKindPage", "TFormNightKindDetail", "夜班类别列表页",
                          "DictNightKind", "类别名称"));
    d.push_back({"TFormAdministrationMethodPage",
                 "TFormAdministrationMethodDetail",
                 "给药方式列表页",
                 "DictAdministrationMethod",
                 "DictAdministrationMethod",
                 {Name("给药方式"),
                  {"SendKind", "摆药类别", true, K::List, "摆药类别"},
                  {"ExecBillKind", "执行单类别", false, K::List, "执行单类别"},
                  Memo()},
                 "",
                 TScreenHook::None});
    // RateDay is Decimal and so can hold a fraction, while CycleDays is the one Integer input in
    // the table.
    d.push_back({"TFormExecuteFreqPage",
                 "TFormExecuteFreqDetail",
                 "执行频率列表页",
                 "DictExecuteFreq",
                 "DictExecuteFreq",
                 {Name("执行频率"),
                  {"RateDay", "计费系数", true, K::Decimal, nullptr},
                  {"CycleDays", "执行周期", true, K::Integer, nullptr},
                  Memo()},
                 "",
                 TScreenHook::None});
    d.push_back(NameTable("TFormAnaesthesiaPage", "TFormAnaesthesiaDetail", "麻醉方式列表页",
                          "DictAnaesthesia", "麻醉方式"));
    d.push_back(NameTable("TFormIncisionKindPage", "TFormIncisionKindDetail", "术口类别列表页",
                          "DictIncisionKind", "术口类别"));
    d.push_back(NameTable("TFormImagingKindPage", "TFormImagingKindDetail", "影像类型列表页",
                          "DictImagingKind", "类型名称"));
    // Parts and methods both take their KindID choices from the source 影像类型, so the two
    // definitions depend on the same source name.
    d.push_back({"TFormImagingPartPage",
                 "TFormImagingPartDetail",
                 "影像部位列表页",
                 "BaseImagingPart",
                 "BaseImagingPart",
                 {Name("部位名称"), {"KindID", "影像类型", true, K::List, "影像类型"}},
                 "",
                 TScreenHook::None});
    d.push_back({"TFormImagingMethodPage",
                 "TFormImagingMethodDetail",
                 "影像方法列表页",
                 "BaseImagingMethod",
                 "BaseImagingMethod",
                 {Name("方法名称"), {"KindID", "影像类型", true, K::List, "影像类型"}},
                 "",
                 TScreenHook::None});
    // The input is spelled KindId here but KindID in the imaging and catalogue code entries. These
    // are different strings to an exact comparison, so copy the name from the entry itself and not
    // from a neighbour.
    d.push_back({"TFormWarehousePage",
                 "TFormWarehouseDetail",
                 "药库列表页",
                 "BaseWarehouse",
                 "BaseWarehouse",
                 {Name("药库名称"), {"KindId", "药品类别", true, K::List, "药品类别"}, Memo()},
                 "",
                 TScreenHook::None});
    d.push_back({"TFormWarehouseLocationPage",
                 "TFormWarehouseLocationDetail",
                 "库位列表页",
                 "BaseWarehouseLocation",
                 "BaseWarehouseLocation",
                 {Name("库位名称"), {"WarehouseId", "所属药库", true, K::List, "药库"}},
                 "",
                 TScreenHook::None});
    // Written out instead of using NameTable because it has the contact inputs; the sheet name
    // therefore has to be given twice.
    d.push_back({"TFormProviderPage", "TFormProviderDetail", "供应商列表页", "DictProvider",
                 "DictProvider", ContactInputs("供应商"), "", TScreenHook::None});
    d.push_back({"TFormManufacturerPage", "TFormManufacturerDetail", "生产企业列表页",
                 "DictManufacturer", "DictManufacturer", ContactInputs("生产企业"), "",
                 TScreenHook::None});

    // ---- Catalogue codes.
    d.push_back({"TFormDrugCodePage",
                 "TFormDrugCodeDetail",
                 "药品编码列表页",
                 "BaseDrugCodeNew",
                 "BaseDrugCode",
                 {{"KindID", "药品类别", true, K::List, "药品类别"},
                  {"FormID", "药品剂型", true, K::List, "药品剂型"},
                  {"Code", "药品编码", true, K::Text, nullptr},
                  Name("药品名称"),
                  {"CodePy", "拼音编码", false, K::Text, nullptr},
                  {"CodeWb", "五笔编码", false, K::Text, nullptr},
                  {"Specification", "规格型号", true, K::Text, nullptr},
                  {"SellUnit", "零售单位", true, K::Text, nullptr},
                  {"StoreUnit", "库存单位", true, K::Text, nullptr},
                  {"StoreRate", "换算系数", true, K::Decimal, nullptr},
                  {"StoreMin", "最小库存", true, K::Decimal, nullptr},
                  {"StoreMax", "最大库存", true, K::Decimal, nullptr},
                  {"_Enabled", "启用状态", true, K::List, "启用状态"},
                  {"CodeBar", "条码", false, K::Text, nullptr},
                  {"CodeZj", "助记码", false, K::Text, nullptr},
                  {"Usage", "用法", false, K::Text, nullptr},
                  {"Dosage", "用量", false, K::Text, nullptr},
                  {"ManuFacturerID", "生产企业", false, K::Lookup, "ManuFacturer"},
                  {"StatItem", "统计项", false, K::CheckGroup, "药品统计项"}},
                 "启用状态",
                 TScreenHook::ChineseCode});
    // Holds much the same inputs as the drug codes but in another order: StoreMax comes before
    // StoreMin, and StoreUnit follows both. Find an input by its name, not by its position in a
    // neighbouring definition.
    d.push_back({"TFormStuffCodePage",
                 "TFormStuffCodeDetail",
                 "材料编码列表页",
                 "BaseStuffCodeNew",
                 "BaseStuffCode",
                 {{"KindID", "材料类别", true, K::List, "材料类别"},
                  {"Code", "材料编码", true, K::Text, nullptr},
                  Name("材料名称"),
                  {"Specification", "规格型号", true, K::Text, nullptr},
                  {"CodePy", "拼音编码", false, K::Text, nullptr},
                  {"CodeWb", "五笔编码", false, K::Text, nullptr},
                  {"SellUnit", "零售单位", true, K::Text, nullptr},
                  {"StoreRate", "换算系数", true, K::Decimal, nullptr},
                  {"StoreMax", "最大库存", true, K::Decimal, nullptr},
                  {"StoreMin", "最小库存", true, K::Decimal, nullptr},
                  {"StoreUnit", "库存单位", true, K::Text, nullptr},
                  {"_Enabled", "启用状态", true, K::List, "启用状态"},
                  {"StatItem", "统计项", false, K::CheckGroup, "材料统计项"}},
                 "启用状态",
                 TScreenHook::ChineseCode});
    // The one definition without a _Name input, so code that walks all screens cannot count on
    // finding one. It also has no CodePy, CodeWb or _Enabled, which fits the empty seventh member
    // and the hook None, unlike the other three catalogue codes.
    d.push_back({"TFormBedCodePage",
                 "TFormBedCodeDetail",
                 "床位编码列表页",
                 "BaseBedCodeNew",
                 "BaseBedCode",
                 {{"KindID", "床位类别", true, K::List, "床位类别"},
                  {"OfficeId", "住院病区", true, K::List, "病区科室"},
                  {"Code", "床位编号", true, K::Text, nullptr},
                  {"Specification", "规格型号", true, K::Text, nullptr},
                  {"StatItem", "统计项", false, K::CheckGroup, "床位统计项"}},
                 "",
                 TScreenHook::None});
    // The ChineseCode hook is set on just those screens that have _Name, CodePy and CodeWb
    // together, this one included. BtnClear is an input of kind Button: it sits in the same list
    // as the data inputs, so code that goes through Inputs to read or write values has to tell it
    // apart by its kind.
    d.push_back({"TFormChargeCodePage",
                 "TFormChargeCodeDetail",
                 "收费项目编码列表页",
                 "BaseChargeCodeNew",
                 "BaseChargeCode",
                 {{"KindID", "项目类别", true, K::List, "项目类别"},
                  {"Code", "项目编码", true, K::Text, nullptr},
                  {"Specification", "规格型号", true, K::Text, nullptr},
                  Name("项目名称"),
                  {"CodePy", "拼音编码", false, K::Text, nullptr},
                  {"CodeWb", "五笔编码", false, K::Text, nullptr},
                  {"SellUnit", "单位", true, K::Text, nullptr},
                  {"StatAuditID", "核算项目", false, K::List, "统计核算项目"},
                  {"_Enabled", "启用状态", true, K::List, "启用状态"},
                  {"CodeFinance", "财务分类码", false, K::Text, nullptr},
                  {"CodePrice", "物价编码", false, K::Text, nullptr},
                  {"StatItem", "统计项", false, K::CheckGroup, "项目统计项"},
                  {"BtnClear", "清除", false, K::Button, nullptr}},
                 "启用状态",
                 TScreenHook::ChineseCode});

    // ---- Users and rights.
    d.push_back({"TFormUserPage",
                 "TFormUserDetail",
                 "用户管理列表页",
                 "BaseUser",
                 "BaseUser",
                 {Name("用户名称"),
                  {"EdtPassword", "登录密码", false, K::Password, nullptr},
                  {"UserGroupID", "用户分组", true, K::List, "用户分组"},
                  {"PersonnelID", "对应人员", true, K::List, "人员"}},
                 "人员状态",
                 TScreenHook::User});
    // The only screen with a RightsTree input, and the only one with the UserGroup hook. The tree
    // has a null source, like the text inputs, although it is not plain text.
    d.push_back({"TFormUserGroupPage",
                 "TFormUserGroupDetail",
                 "用户分组列表页",
                 "DictUserGroup",
                 "DictUserGroup",
                 {Name("分组名称"), {"RightsList", "权限列表", false, K::RightsTree, nullptr}},
                 "",
                 TScreenHook::UserGroup});
    return d;
}

}  // namespace

// The table is built on the first call and kept for the rest of the program; C++ guarantees that
// concurrent first calls build it once. As the vector is const and never grows afterwards,
// references and pointers into it stay valid, which FindScreen relies on.
const std::vector<TScreenDef>& ScreenDefs() {
    static const std::vector<TScreenDef> defs = MakeDefs();
    return defs;
}

// Goes through the table and returns the first entry whose page or detail class equals the name,
// so TFormBedCodePage and TFormBedCodeDetail give the same pointer. The comparison is exact and
// case-sensitive. QLatin1String reads one character per byte, which is right for class names as
// long as they stay ASCII. The caller does not own the result and must not delete it.
const TScreenDef* FindScreen(const QString& class_name) {
    for (const TScreenDef& d : ScreenDefs()) {
        if (class_name == QLatin1String(d.PageClass) || class_name == QLatin1String(d.DetailClass))
            return &d;
    }
    // Reached for an unknown name and also for an empty one, since no entry has an empty class
    // name. Callers have to check for null before using the result.
    return nullptr;
}

}  // namespace orvane::client::catalogue
