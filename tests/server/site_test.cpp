// The default site's scripts on the demo database: list pages, sheets, the function list,
// record sets, the cross tab and the manufacturer look-up, through a real server.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "protocol/dataset.h"
#include "protocol/records.h"
#include "server/host/credentials.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using Strings = std::vector<std::string>;

// Every script parameter in these tests travels as text, including record IDs and row limits, so a
// call passes S("1") and not a number.
TTransfeParam S(const std::string& s) {
    return TTransfeParam::String(s);
}
// Tests compare this text with the server's exact refusal messages and also stream it into failed
// assertions. Rewording a refusal on the server therefore breaks the tests that look for it.
std::string Message(const Answer& a) {
    return protocol::FailureMessage(a.out);
}

// Names are compared exactly. A further technical column added to the transfer has to be listed
// here too, or the comparisons built on Columns would report it as an unexpected column.
bool IsBookkeeping(const std::string& name) {
    return name == protocol::kRowNoColumn || name == protocol::kUpdateStatusColumn ||
           name == protocol::kNoSortColumn;
}

// The record set of a successful answer (its first value after the result flag).
protocol::TDataSet Rows(const Answer& a) {
    protocol::TDataSet ds;
    // EXPECT is used because gtest's ASSERT macros only work in functions returning void. A failed
    // answer is recorded here, and the caller then goes on with an empty data set.
    EXPECT_TRUE(protocol::IsSuccess(a.out)) << a.command << ": " << Message(a);
    // The check is repeated because EXPECT does not stop the function. An answer with only the
    // result flag leaves the data set without columns, so callers that go on to read a row assert
    // the record count first.
    if (protocol::IsSuccess(a.out) && a.out.size() > 1)
        protocol::StreamToDataSet(a.out[1].Text, ds);
    return ds;
}

// The column names of a record set without the transfer's bookkeeping columns.
Strings Columns(const protocol::TDataSet& ds) {
    // The order of the record set is kept, so comparing the result with an expected list checks
    // the position of the columns as well as their names.
    Strings out;
    for (const auto& c : ds.Columns())
        if (!IsBookkeeping(c.Name)) out.push_back(c.Name);
    return out;
}

// Every row's value of one column, in order.
Strings ColumnValues(protocol::TDataSet& ds, const std::string& column) {
    // The walk moves the cursor of the caller's data set, which is why the parameter is not const,
    // and leaves it past the last row. Call First or Locate before reading a field of the same set
    // afterwards.
    Strings out;
    const int c = ds.ColumnIndex(column);
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.AsString(c));
    return out;
}

// The first list is taken by value, so shared lists such as the contact columns stay unchanged
// when a longer list is built from them.
Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Site : public ::testing::Test {
  protected:
    // gtest builds a new fixture, and with it a new SiteServer object, for each test. A fatal
    // failure here keeps the test body from running, so the bodies can rely on an open session.
    void SetUp() override {
        ASSERT_FALSE(site.Login().empty());
    }
    // With the default empty search the page comes back unfiltered. The tests use that result as
    // the baseline for the filtered ones.
    Answer Page(const std::string& page, const std::string& search = "") {
        return site.Call("GetPage", {S(page), S(search)});
    }
    SiteServer site;
};

// ------------------------------------------------------------------------------- list pages

struct PageCase {
    // The two names can differ: page BaseDrugCodeNew lists the records of table BaseDrugCode. The
    // page name goes to the server, the table name only into the direct count query.
    std::string page, table;
    Strings columns;  // after ID and HandleSN
    // The column must be one the page shows, because the expected number of hits is counted from
    // the unfiltered page. The text has to occur in at least one row of the demo data, otherwise
    // the test stops.
    std::string search_column, search_text;
    // Rows to find by (column, value), with a column and the value it must show.
    std::vector<std::array<std::string, 4>> probes = {};
};

// The list is the expected layout of every tested page, in display order. It is a static local,
// built on the first call and shared by the tests that loop over the pages, so it must not depend
// on the state of one server.
const std::vector<PageCase>& PageCases() {
    // Providers and manufacturers share these eight columns and differ only in the heading of the
    // name column before them. This list must be declared before the cases, whose initializer
    // reads it.
    static const Strings contacts = {"地址",  "联系人", "电话",     "传真",
                                     "Email", "QQ",     "银行账号", "备注"};
    // Most probes check text that comes from another table. The office sheet, for example, stores
    // DepartmentID while the page shows the department's name, so the row 内科 must show 临床科室. A
    // join on the wrong key could keep the row count right and still fail here.
    static const std::vector<PageCase> cases = {
        {"DictDepartment", "DictDepartment", {"部门名称", "备注"}, "部门名称", "科"},
        {"BaseOffice",
         "BaseOffice",
         {"科室名称", "所属部门"},
         "所属部门",
         "住院",
         {{"科室名称", "内科", "所属部门", "临床科室"}}},
        {"BasePersonnel",
         "BasePersonnel",
         {"人员姓名", "性别", "所属科室", "人员类别", "手术资格", "启用状态"},
         "启用状态",
         "停用",
         {{"人员姓名", "宋涛", "启用状态", "停用"},
          {"人员姓名", "王志强", "手术资格", "主刀"},
          {"人员姓名", "李秀英", "性别", "女"},
          {"人员姓名", "孙伟", "所属科室", "西药房"},
          {"人员姓名", "孙伟", "人员类别", "药师"}}},
        {"DictPersonnelType", "DictPersonnelType", {"类别名称"}, "类别名称", "人员"},
        {"DictDrugKind", "DictDrugKind", {"类别名称"}, "类别名称", "药"},
        {"DictDrugForm", "DictDrugForm", {"剂型名称"}, "剂型名称", "剂"},
        {"DictDrugStat", "DictDrugStat", {"统计项"}, "统计项", "药"},
        {"DictStuffKind", "DictStuffKind", {"类别名称"}, "类别名称", "材料"},
        {"DictStuffStat", "DictStuffStat", {"统计项"}, "统计项", "高值"},
        {"DictBedKind", "DictBedKind", {"类别名称"}, "类别名称", "间"},
        {"DictBedStat", "DictBedStat", {"统计项"}, "统计项", "床"},
        {"DictChargeKind", "DictChargeKind", {"类别名称"}, "类别名称", "检查"},
        {"DictChargeStat", "DictChargeStat", {"统计项"}, "统计项", "收入"},
        {"DictRegisterKind",
         "DictRegisterKind",
         {"挂号类别", "挂号费", "诊查费", "病历费"},
         "挂号类别",
         "门诊"},
        {"DictNightKind", "DictNightKind", {"类别名称"}, "类别名称", "护士"},
        {"DictAdministrationMethod",
         "DictAdministrationMethod",
         {"给药方式", "摆药类别", "执行单类别", "备注"},
         "摆药类别",
         "口服"},
        {"DictExecuteFreq",
         "DictExecuteFreq",
         {"执行频率", "计费系数", "执行周期", "备注"},
         "备注",
         "每日"},
        {"DictAnaesthesia", "DictAnaesthesia", {"麻醉方式"}, "麻醉方式", "全身"},
        {"DictIncisionKind", "DictIncisionKind", {"术口类别"}, "术口类别", "Ⅱ"},
        {"DictImagingKind", "DictImagingKind", {"类型名称"}, "类型名称", "C"},
        {"BaseImagingPart",
         "BaseImagingPart",
         {"部位名称", "影像类型"},
         "影像类型",
         "CT",
         {{"部位名称", "胸部", "影像类型", "X线"}}},
        {"BaseImagingMethod",
         "BaseImagingMethod",
         {"方法名称", "影像类型"},
         "方法名称",
         "平扫",
         {{"方法名称", "平扫", "影像类型", "CT"}}},
        {"BaseWarehouse",
         "BaseWarehouse",
         {"药库名称", "药品类别", "备注"},
         "药品类别",
         "中草药",
         {{"药库名称", "西药库", "药品类别", "西药"}}},
        {"BaseWarehouseLocation",
         "BaseWarehouseLocation",
         {"库位名称", "所属药库"},
         "所属药库",
         "中成药"},
        {"DictProvider", "DictProvider", Concat({"供应商"}, contacts), "供应商", "国药"},
        {"DictManufacturer", "DictManufacturer", Concat({"生产企业"}, contacts), "地址", "北京"},
        {"BaseDrugCodeNew",
         "BaseDrugCode",
         {"药品编码", "药品名称", "规格型号", "药品类别", "药品剂型", "拼音编码", "五笔编码",
          "零售单位", "库存单位", "换算系数", "最小库存", "最大库存", "启用状态", "统计项", "条码",
          "助记码", "用法", "用量", "生产企业"},
         "药品名称",
         "胶囊",
         {{"药品编码", "X0001", "生产企业", "华北制药股份有限公司"},
          {"药品编码", "X0001", "药品剂型", "胶囊剂"},
          {"药品编码", "Z0001", "药品类别", "中成药"},
          {"药品编码", "X0001", "启用状态", "启用"}}},
        {"BaseStuffCodeNew",
         "BaseStuffCode",
         {"材料编码", "材料名称", "规格型号", "材料类别", "拼音编码", "五笔编码", "零售单位",
          "库存单位", "换算系数", "最小库存", "最大库存", "启用状态", "统计项"},
         "材料名称",
         "一次性",
         {{"材料编码", "M0001", "材料类别", "一次性耗材"}}},
        {"BaseBedCodeNew",
         "BaseBedCode",
         {"住院病区", "床位编号", "床位类别", "规格型号", "统计项", "启用状态"},
         "住院病区",
         "外科"},
        {"BaseChargeCodeNew",
         "BaseChargeCode",
         {"项目编码", "项目名称", "规格型号", "项目类别", "拼音编码", "五笔编码", "单位",
          "核算项目", "启用状态", "财务分类码", "物价编码", "统计项"},
         "项目类别",
         "化验",
         {{"项目编码", "F0002", "项目类别", "化验费"}}},
        {"BaseUser",
         "BaseUser",
         {"用户名称", "用户分组", "对应人员", "所属科室", "人员状态"},
         "用户分组",
         "医生",
         {{"用户名称", "admin", "对应人员", "系统管理员"},
          {"用户名称", "admin", "人员状态", "启用"},
          {"用户名称", "sunwei", "所属科室", "西药房"}}},
        {"DictUserGroup",
         "DictUserGroup",
         {"分组名称", "权限列表"},
         "分组名称",
         "药",
         {{"分组名称", "系统管理员", "权限列表", "All"}}},
    };
    return cases;
}

TEST_F(Site, EveryPageAnswersItsColumnsAndEveryRowAndHonoursTheSearch) {
    for (const auto& c : PageCases()) {
        SCOPED_TRACE(c.page);
        // The unfiltered page is fetched once and serves as the reference for the layout, the row
        // count, the probes and the expected number of search hits.
        protocol::TDataSet all = Rows(Page(c.page));
        // The comparison is exact and ordered: a missing, additional or moved column fails the
        // page. ID and HandleSN come first on all of these pages.
        EXPECT_EQ(Columns(all), Concat({"ID", "HandleSN"}, c.columns));
        // Joins must not lose or repeat records.
        EXPECT_EQ(std::to_string(all.RecordCount()), site.Value("select count(*) from " + c.table));
        // A page without rows would pass the loops below without checking anything. ASSERT leaves
        // the whole test, so the pages after the failing one are not tried in that run.
        ASSERT_GT(all.RecordCount(), 0u);
        // Tables hold the state as a code, and the sheet cases write "0" into Enabled, but a list
        // has to show one of the two words. A negative FindColumn means that the page has no such
        // column, and it is skipped.
        for (const auto& state : {"启用状态", "人员状态"}) {
            if (all.FindColumn(state) < 0) continue;
            for (const auto& v : ColumnValues(all, state))
                EXPECT_TRUE(v == "启用" || v == "停用") << v;
        }
        // Locate moves the cursor to the row whose key column has the given value, and FieldByName
        // then reads from that row. The probe 人员姓名, 孙伟, 人员类别, 药师 finds 孙伟 and expects 药师 as the
        // personnel type.
        for (const auto& [key, key_value, column, expected] : c.probes) {
            ASSERT_TRUE(all.Locate(key, key_value)) << key_value;
            EXPECT_EQ(all.FieldByName(column).AsString(), expected) << key_value;
        }

        // The search the list builds: like on a visible column, and equals.
        std::size_t expected = 0;
        // Each comparison adds 0 or 1, so a value that holds the text twice still counts as one
        // row, as it does with LIKE.
        for (const auto& v : ColumnValues(all, c.search_column))
            expected += v.find(c.search_text) != std::string::npos;
        ASSERT_GT(expected, 0u) << "the search text must find something";
        const std::string like = "Where " + c.search_column + " like '%" + c.search_text + "%'";
        protocol::TDataSet found = Rows(Page(c.page, like));
        EXPECT_EQ(found.RecordCount(), expected) << like;
        // Together with the equal count this shows that the filter returned matching rows and not
        // merely the right number of rows.
        for (const auto& v : ColumnValues(found, c.search_column))
            EXPECT_NE(v.find(c.search_text), std::string::npos);
        // The doubled quote is an ordinary quote inside an SQL literal. Such a condition has to be
        // accepted, since Rows expects success, and must then simply find nothing.
        EXPECT_EQ(
            Rows(Page(c.page, "Where " + c.search_column + " = 'O''Neil 不存在'")).RecordCount(),
            0u);
    }
}

TEST_F(Site, PagesKeepPasswordsAndBadConditionsOut) {
    // The headings are checked in both languages, because a page may show a table column under its
    // own name or under a Chinese title.
    for (const auto& c : PageCases()) {
        for (const auto& column : Columns(Rows(Page(c.page)))) {
            EXPECT_EQ(column.find("Password"), std::string::npos) << c.page;
            EXPECT_EQ(column.find("密码"), std::string::npos) << c.page;
        }
    }
    // Page names are matched without regard to letter case.
    EXPECT_EQ(Rows(Page("dictdepartment")).RecordCount(), 6u);

    // The count is taken before the conditions are sent and compared after the loop. A refusal
    // message alone would not show that the delete in the first condition had no effect.
    const std::string departments = site.Value("select count(*) from DictDepartment");
    // The first four conditions begin like a normal search and add a second statement, a union, a
    // comment or a subquery. The others have no Where at all: they begin with a comma or a join,
    // which would extend the list of tables.
    for (const std::string bad :
         {"Where 部门名称 like '%a%'; delete from DictDepartment",
          "Where 1=1 union select Password,Name,Name,Name from BaseUser", "Where 部门名称='x' -- '",
          "Where 部门名称='a' or (select 1)=1",
          // Tables, joins and functions reached without a statement word.
          ", BaseUser", ", sqlite_master", ", pragma_database_list", "inner join DictUserGroup G on 1=1",
          ", (values(hex(fts3_tokenizer('simple'))))", ", BaseFunction b, BaseFunction c order by 1 limit 3000000"}) {
        // Pages and record sets must refuse the condition with the same message. It differs from
        // the one for unknown names and bad IDs, so the exact text also shows which check
        // answered.
        EXPECT_EQ(Message(Page("DictDepartment", bad)), "查询条件不合法") << bad;
        EXPECT_EQ(Message(site.Call("GetRs", {S("AllRights"), S(bad), S(""), S("")})),
                  "查询条件不合法")
            << bad;
    }
    EXPECT_EQ(site.Value("select count(*) from DictDepartment"), departments);
}

TEST_F(Site, UnknownNamesAndBadIdsAreRefused) {
    // Unknown names and malformed IDs lead to one common message. In the BaseUser case the sheet
    // itself exists, so the refusal can only come from the ID "1 or 1=1" not being an integer.
    const std::vector<std::pair<std::string, TTransfeParams>> calls = {
        {"GetPage", {S("NoSuchPage"), S("")}},
        {"GetRs", {S("NoSuchSet"), S(""), S(""), S("")}},
        {"GetPivotRs", {S("NoSuchPivot"), S(""), S("")}},
        {"GetSearch", {S("NoSuchSearch"), S(""), S(""), S(""), S(""), S("")}},
        {"GetSublist", {S("NoSuchList"), S("1"), S(""), S("")}},
        {"GetSingleSheet", {S("NoSuchSheet"), S("1")}},
        {"GetSingleSheet", {S("BaseUser"), S("1 or 1=1")}},
        {"DelSingleSheet", {S("admin"), S("DictDepartment"), S("1;drop table BaseUser")}},
        // A look-up by key takes integers only.
        {"GetSearch", {S("ManuFacturer"), S(""), S("ActCor"), S(""), S(""), S("1 or 1=1")}},
    };
    for (const auto& [command, params] : calls) {
        // The first parameter only labels a failure. For DelSingleSheet it is the user name and
        // not the sheet.
        EXPECT_EQ(Message(site.Call(command, params)), "错误的数据库操作")
            << command << " " << params[0].Text;
    }
}

// ------------------------------------------------------------------------------- sheets

struct SheetCase {
    // The name is used twice: as the parameter of the sheet calls and, pasted into SQL, as the
    // table that the results are checked against.
    std::string sheet;
    Strings columns;  // after ID and HandleSN
    // Values that make the copy a new record; "(query)" stands for the value the query reads.
    std::vector<std::pair<std::string, std::string>> add;
    // The new value is read back as text and compared literally, so it must be written the way the
    // database returns it, for example "12.5" and not "12.50".
    std::pair<std::string, std::string> correct;  // a column the correction changes
};

// Each case describes one round of reading, adding, correcting and deleting. The columns are in
// the order in which the sheet delivers them, which is not always that of the list page.
const std::vector<SheetCase>& SheetCases() {
    static const Strings contacts = {"Name",  "Address", "Contacter",   "Tel", "Fax",
                                     "Email", "QQ",      "BankAccount", "Memo"};
    // The lambda runs once, when the static is initialized. It lets the loop below append the
    // simple dictionaries before the list becomes const.
    static const std::vector<SheetCase> cases = [] {
        std::vector<SheetCase> v = {
            {"DictDepartment", {"Name", "Memo"}, {{"Name", "测试部门"}}, {"Memo", "O'Neil 的部门"}},
            {"BaseOffice",
             {"Name", "DepartmentID"},
             {{"Name", "测试科室"}},
             {"Name", "测试科室二"}},
            {"BasePersonnel",
             {"Name", "SexID", "OfficeID", "PersonnelTypeID", "IsSurgery", "Enabled"},
             {{"Name", "测试人员"}},
             {"Enabled", "0"}},
            {"DictRegisterKind",
             {"Name", "FeeRegister", "FeeCheck", "FeeBook"},
             {{"Name", "测试挂号"}},
             {"FeeCheck", "12.5"}},
            {"DictAdministrationMethod",
             {"Name", "SendKind", "ExecBillKind", "Memo"},
             {{"Name", "测试给药"}},
             {"Memo", "饭后"}},
            {"DictExecuteFreq",
             {"Name", "RateDay", "CycleDays", "Memo"},
             {{"Name", "q8h"}},
             {"RateDay", "0.5"}},
            {"BaseImagingPart", {"Name", "KindID"}, {{"Name", "腰椎"}}, {"Name", "盆腔"}},
            {"BaseImagingMethod", {"Name", "KindID"}, {{"Name", "薄层"}}, {"Name", "侧位片"}},
            {"BaseWarehouse", {"Name", "KindID", "Memo"}, {{"Name", "测试药库"}}, {"Memo", "二楼"}},
            {"BaseWarehouseLocation", {"Name", "WarehouseID"}, {{"Name", "C区"}}, {"Name", "D区"}},
            {"DictProvider", contacts, {{"Name", "测试供应商"}}, {"Tel", "010-1"}},
            {"DictManufacturer", contacts, {{"Name", "测试药厂"}}, {"Fax", "010-2"}},
            {"BaseDrugCode",
             {"KindID", "FormID", "Code", "Name", "CodePy", "CodeWb", "Specification", "SellUnit",
              "StoreUnit", "StoreRate", "StoreMin", "StoreMax", "Enabled", "StatItem", "CodeBar",
              "CodeZj", "Usage", "Dosage", "ManufacturerID"},
             {{"Code", "T9001"}, {"Name", "测试药品"}},
             {"StoreMax", "2000"}},
            {"BaseStuffCode",
             {"KindID", "Code", "Name", "Specification", "CodePy", "CodeWb", "SellUnit",
              "StoreRate", "StoreMax", "StoreMin", "StoreUnit", "Enabled", "StatItem"},
             {{"Code", "T9002"}, {"Name", "测试材料"}},
             {"Enabled", "0"}},
            {"BaseBedCode",
             {"KindID", "OfficeID", "Code", "Specification", "StatItem"},
             {{"Code", "99"}},
             {"Specification", "单人间"}},
            {"BaseChargeCode",
             {"KindID", "Code", "Specification", "Name", "CodePy", "CodeWb", "SellUnit",
              "StatAuditID", "Enabled", "CodeFinance", "CodePrice", "StatItem"},
             {{"Code", "T9003"}, {"Name", "测试项目"}},
             {"StatAuditID", "4"}},
            {"BaseUser",
             {"Name", "Password", "UserGroupID", "PersonnelID"},
             {{"Name", "tester"},
              {"Password", Md5Hex("secret-1")},
              {"PersonnelID", "(select ID from BasePersonnel where Name='宋涛')"}},
             {"Name", "tester2"}},
            {"DictUserGroup",
             {"Name", "RightsList"},
             {{"Name", "测试分组"}},
             {"RightsList", "270000,270100,"}},
            {"BookInpatient",
             {"PatientID",     "Name",        "BookDate",     "SexID",       "Age",
              "Address",       "PostCode",    "Tel",          "Native",      "OfficeID",
              "ApplyDoctorID", "DoctorID",    "WardOfficeID", "BedID",       "InsuranceKindID",
              "YbKindID",      "DiagnosisIn", "IDCardNo",     "Householder", "ChangeNo",
              "NCMSNo",        "YbCardNo",    "YbNo",         "YbSN",        "Memo",
              "PersonnelID"},
             {{"Name", "测试患者"}},
             {"DiagnosisIn", "肺炎"}},
        };
        // These dictionaries have only a name besides ID and HandleSN, so their cases differ in
        // nothing but the table. For DictDrugKind the record is added as 测试DictDrugKind and
        // corrected to 改DictDrugKind.
        for (const char* t :
             {"DictPersonnelType", "DictDrugKind", "DictDrugForm", "DictDrugStat", "DictStuffKind",
              "DictStuffStat", "DictBedKind", "DictBedStat", "DictChargeKind", "DictChargeStat",
              "DictNightKind", "DictAnaesthesia", "DictIncisionKind", "DictImagingKind"}) {
            v.push_back({t,
                         {"Name"},
                         {{"Name", std::string("测试") + t}},
                         {"Name", std::string("改") + t}});
        }
        return v;
    }();
    return cases;
}

TEST_F(Site, EverySheetReadsAddsCorrectsAndDeletesOneRecordWithItsAuditRows) {
    for (const auto& c : SheetCases()) {
        SCOPED_TRACE(c.sheet);
        const std::string& t = c.sheet;  // sheet names are the table names
        // The record with the lowest ID is the template that is copied. Every tested table
        // therefore needs at least one record in the demo data.
        const std::string old_id = site.Value("select min(ID) from " + t);
        ASSERT_FALSE(old_id.empty());

        // The sheet of an existing record: exactly the bound columns.
        protocol::TDataSet ds = Rows(site.Call("GetSingleSheet", {S(c.sheet), S(old_id)}));
        ASSERT_EQ(ds.RecordCount(), 1u);
        EXPECT_EQ(Columns(ds), Concat({"ID", "HandleSN"}, c.columns));
        EXPECT_EQ(ds.FieldByName("ID").AsString(), old_id);
        // A new record's form gets the columns without a row.
        protocol::TDataSet empty = Rows(site.Call("GetSingleSheet", {S(c.sheet), S("0")}));
        // ID "0" stands for a record that does not exist yet. The form still needs the column list
        // to build its row, so the answer must have the same columns and no records.
        EXPECT_EQ(empty.RecordCount(), 0u);
        EXPECT_EQ(Columns(empty), Columns(ds));

        // Add: the existing record as the form sends it back, with new key values.
        ds.First();
        ds.Edit();
        for (const auto& [column, value] : c.add) {
            // A value in parentheses is a query: the first and last characters are cut off and the
            // rest is run, so "(select ID ...)" becomes the ID it finds. The values must not be
            // empty, because front() needs at least one character.
            ds.FieldByName(column).SetString(
                value.front() == '(' ? site.Value(value.substr(1, value.size() - 2)) : value);
        }
        ds.Post();
        // The add call sends "0" as the ID, and the data set still carries the ID and HandleSN of
        // the template. The new record must nevertheless get its own, which the answer returns.
        const Answer add = site.Call(
            "AddSingleSheet",
            {S("tester"), S(c.sheet), S("0"), protocol::StreamToVariant(ds.SaveToBytes())});
        ASSERT_TRUE(protocol::IsSuccess(add.out)) << Message(add);
        // After the result flag a successful add answers the new ID and then the new HandleSN.
        // Both are used below to find the record, so a missing value throws here through at().
        const std::string id = add.out.at(1).Text, sn = add.out.at(2).Text;
        EXPECT_EQ(site.Value("select HandleSN from " + t + " where ID=" + id), sn);
        // The audit row names the session's user, not whoever the client says.
        EXPECT_EQ(site.Value("select count(*) from HandleLog where TableName='" + t +
                             "' and Action='Add' and HandleID='" + id + "' and Handler='admin'"),
                  "1");
        for (const auto& column : c.columns) {
            // The password is left out because the server stores a hash and not the text it was
            // sent. The test for user sheets covers it.
            if (column == "Password") continue;
            // A column counts as changed if the case sets it for the new record. All the others
            // were sent back just as the sheet delivered them.
            const bool changed = std::any_of(c.add.begin(), c.add.end(),
                                             [&](const auto& a) { return a.first == column; });
            // Copied columns keep their stored values and types; new ones hold what was sent.
            const std::string same =
                site.Value("select count(*) from " + t + " A," + t + " B where A.ID=" + old_id +
                           " and B.ID=" + id + " and (A." + column + "=B." + column + " or (A." + column +
                           " is null and B." + column + " is null))");
            EXPECT_EQ(same, changed ? "0" : "1") << column;
        }

        // Correct one column of the new record.
        protocol::TDataSet cor = Rows(site.Call("GetSingleSheet", {S(c.sheet), S(id)}));
        ASSERT_EQ(cor.RecordCount(), 1u);
        cor.First();
        cor.Edit();
        cor.FieldByName(c.correct.first).SetString(c.correct.second);
        // The client deliberately sends a different serial. The check after the correction expects
        // the original one, so HandleSN must not be taken from the sent record.
        cor.FieldByName("HandleSN").SetString("X");
        cor.Post();
        const Answer cor_answer = site.Call(
            "CorSingleSheet",
            {S("tester"), S(c.sheet), S(id), protocol::StreamToVariant(cor.SaveToBytes())});
        ASSERT_TRUE(protocol::IsSuccess(cor_answer.out)) << Message(cor_answer);
        EXPECT_EQ(site.Value("select " + c.correct.first + " from " + t + " where ID=" + id),
                  c.correct.second);
        EXPECT_EQ(site.Value("select HandleSN from " + t + " where ID=" + id), sn);
        // One correction has to leave exactly one audit row. The count finds a missing entry as
        // well as a double one.
        EXPECT_EQ(site.Value("select count(*) from HandleLog where TableName='" + t +
                             "' and Action='Cor' and HandleID='" + id + "'"),
                  "1");

        // Delete it; the record it was copied from stays.
        const Answer del = site.Call("DelSingleSheet", {S("tester"), S(c.sheet), S(id)});
        ASSERT_TRUE(protocol::IsSuccess(del.out)) << Message(del);
        EXPECT_EQ(site.Value("select count(*) from " + t + " where ID=" + id), "0");
        // The template still has the same values in most columns, so this shows that the delete
        // went by ID alone.
        EXPECT_EQ(site.Value("select count(*) from " + t + " where ID=" + old_id), "1");
        // For a deletion the audit row holds only the word Del in HandleSql, with the table and
        // the ID in columns of their own.
        EXPECT_EQ(site.Value("select HandleSql from HandleLog where TableName='" + t +
                             "' and Action='Del' and HandleID='" + id + "'"),
                  "Del");
    }
}

TEST_F(Site, AdmissionSerialsComeFromTheDatabaseFunction) {
    // Asking for ID "0" yields the columns without a row. Append then creates the first record,
    // and fields that are not set below stay as the new row has them.
    protocol::TDataSet ds = Rows(site.Call("GetSingleSheet", {S("BookInpatient"), S("0")}));
    ds.Append();
    for (const auto& [column, value] : std::vector<std::pair<std::string, std::string>>{
             {"Name", "新患者"},
             {"BookDate", "Now"},
             {"SexID", "1"},
             {"InsuranceKindID", "1"},
             {"YbKindID", "1"},
             {"PersonnelID", site.Value("select ID from BasePersonnel where Name='何平'")}}) {
        ds.FieldByName(column).SetString(value);
    }
    ds.Post();
    // Style 112 gives the day as yyyymmdd, which is 8 characters. With the two letters ZY the
    // fixed prefix is 10 characters long, the length cut from the serial below.
    const std::string today = site.Value("select CONVERT(varchar(8),GETDATE(),112)");
    std::string previous;
    // The same data set is sent twice without change, so a different serial in the second answer
    // can only come from the server.
    for (int i = 0; i < 2; ++i) {
        const Answer add = site.Call(
            "AddSingleSheet",
            {S("tester"), S("BookInpatient"), S("0"), protocol::StreamToVariant(ds.SaveToBytes())});
        ASSERT_TRUE(protocol::IsSuccess(add.out)) << Message(add);
        const std::string sn = add.out.at(2).Text;
        EXPECT_EQ(sn.substr(0, 10), today + "ZY") << sn;
        // The serials are compared as text. The first one only has to be greater than the empty
        // string, the second must sort after the first.
        EXPECT_GT(sn, previous);
        previous = sn;
        // BookDate was sent as the word Now, which has 3 characters. A stored length of 19 fits
        // yyyy-mm-dd hh:mm:ss, so the word was replaced by a full date and time.
        EXPECT_EQ(site.Value("select len(BookDate) from BookInpatient where HandleSN='" + sn + "'"),
                  "19");
        // State is not among the columns of the sheet, so the form cannot send it. A new admission
        // must still start with 0.
        EXPECT_EQ(site.Value("select State from BookInpatient where HandleSN='" + sn + "'"), "0");
    }
}

TEST_F(Site, UserSheetsStoreOnlyHashesAndNeverAnswerThem) {
    // The administrator's sheet has the column, empty.
    protocol::TDataSet admin = Rows(site.Call("GetSingleSheet", {S("BaseUser"), S("1")}));
    ASSERT_EQ(admin.RecordCount(), 1u);
    EXPECT_EQ(admin.FieldByName("Password").AsString(), "");
    EXPECT_EQ(admin.FieldByName("Name").AsString(), "admin");

    protocol::TDataSet ds = Rows(site.Call("GetSingleSheet", {S("BaseUser"), S("0")}));
    ds.Append();
    // The client sends the MD5 digest of a password and not the password itself. The digest is
    // kept here so that the checks below can look for it in the audit log.
    const std::string digest = Md5Hex("s3cret-Pw");
    ds.FieldByName("Name").SetString("nurse2");
    ds.FieldByName("Password").SetString(digest);
    ds.FieldByName("UserGroupID")
        .SetString(site.Value("select ID from DictUserGroup where Name='护士站'"));
    ds.FieldByName("PersonnelID")
        .SetString(site.Value("select ID from BasePersonnel where Name='周婷'"));
    ds.Post();
    const Answer add = site.Call("AddSingleSheet", {S("admin"), S("BaseUser"), S("0"),
                                                    protocol::StreamToVariant(ds.SaveToBytes())});
    ASSERT_TRUE(protocol::IsSuccess(add.out)) << Message(add);
    const std::string id = add.out.at(1).Text;
    const std::string stored = site.Value("select Password from BaseUser where ID=" + id);
    EXPECT_TRUE(server::IsPasswordHash(stored)) << stored;
    // The search covers the SQL text of all audit rows and not only that of this add, so the
    // digest must not turn up under any table or action.
    EXPECT_EQ(site.Value("select count(*) from HandleLog where HandleSql like '%" + digest + "%'"), "0");
    EXPECT_EQ(Rows(site.Call("GetSingleSheet", {S("BaseUser"), S(id)}))
                  .FieldByName("Password")
                  .AsString(),
              "");
    // The new user can log in with the password behind the digest.
    EXPECT_FALSE(site.Login(id, "s3cret-Pw").empty());
    // The login above was made as the new user. The default user logs in again here, because the
    // remaining sheet and page calls belong to the administrator.
    ASSERT_FALSE(site.Login().empty());

    // A correction with the empty password the form sends keeps the stored hash.
    protocol::TDataSet cor = Rows(site.Call("GetSingleSheet", {S("BaseUser"), S(id)}));
    // Only the name is changed. The Password field keeps the empty text that the sheet delivered,
    // which the server has to read as "no new password".
    cor.First();
    cor.Edit();
    cor.FieldByName("Name").SetString("nurse3");
    cor.Post();
    ASSERT_TRUE(protocol::IsSuccess(
        site.Call("CorSingleSheet",
                  {S("admin"), S("BaseUser"), S(id), protocol::StreamToVariant(cor.SaveToBytes())})
            .out));
    // The stored text must be identical, not merely a valid hash. Hashing the empty value again
    // would also give a valid hash but would change the password.
    EXPECT_EQ(site.Value("select Password from BaseUser where ID=" + id), stored);
    EXPECT_EQ(site.Value("select Name from BaseUser where ID=" + id), "nurse3");
    // The user list shows the new user with the person's state.
    protocol::TDataSet users = Rows(Page("BaseUser", "Where 用户名称 = 'nurse3'"));
    ASSERT_EQ(users.RecordCount(), 1u);
    EXPECT_EQ(users.FieldByName("对应人员").AsString(), "周婷");
    EXPECT_EQ(users.FieldByName("人员状态").AsString(), "启用");
}

// ------------------------------------------------------------------------------- record sets

TEST_F(Site, FunctionListDeliversModulesBeforeTheirFunctions) {
    // The two conditions differ only in IsMain=1: the main window asks for its own functions, the
    // rights tree for all of them.
    const std::string main_window =
        "Where IsMain=1 and IsHIS=1 And (DrugstoreMode=0 or DrugstoreMode=22)  And OnlyYb=0 ";
    const std::string rights_tree =
        "Where IsHIS=1 And (DrugstoreMode=0 or DrugstoreMode=22)  And OnlyYb=0 ";
    // The first text of each pair goes to the server, the second is run directly to count the
    // expected rows. Both are the same here, so the server must neither drop nor add rows to what
    // the condition selects.
    for (const auto& [condition, where] : std::vector<std::pair<std::string, std::string>>{
             {main_window, main_window}, {rights_tree, rights_tree}}) {
        const Answer a = site.Call("GetRs", {S("AllRights"), S(condition), S(""), S("")});
        protocol::TDataSet ds = Rows(a);
        ASSERT_EQ(a.out.size(), 3u);
        // The third value of the answer concerns hidden columns. It is 0 here, while the audit
        // record set answers 1 for its hidden ID.
        EXPECT_EQ(a.out[2].Number, 0);
        EXPECT_EQ(Columns(ds), (Strings{"Code", "Name", "ChineseSimplified", "English", "IsMain",
                                        "IsHIS", "DrugstoreMode", "OnlyYb"}));
        EXPECT_EQ(std::to_string(ds.RecordCount()),
                  site.Value("select count(*) from BaseFunction " + where));
        std::string module, previous;
        std::size_t modules = 0, functions = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const std::string code = ds.FieldByName("Code").AsString();
            // Strictly ascending codes also rule out duplicates. Codes are compared as text, and
            // the empty start value lets the first row pass.
            EXPECT_LT(previous, code);
            previous = code;
            EXPECT_EQ(ds.FieldByName("IsHIS").AsString(), "1");
            EXPECT_EQ(ds.FieldByName("OnlyYb").AsString(), "0");
            const std::string mode = ds.FieldByName("DrugstoreMode").AsString();
            EXPECT_TRUE(mode == "0" || mode == "22") << code;
            // A code containing 0000 is a module, and its functions share its first two
            // characters: 270000 is followed by 270100. A function ahead of every module would be
            // compared with an empty prefix and fail, so this checks the order that a reader
            // building the tree in one pass needs.
            if (code.find("0000") != std::string::npos) {
                module = code;
                ++modules;
            } else {
                ++functions;
                // The module whose functions these are came last.
                EXPECT_EQ(code.substr(0, 2), module.substr(0, 2)) << code;
            }
        }
        // These limits keep the loop from passing on a nearly empty list. There must be more
        // functions than modules, so modules without functions cannot make up the whole list.
        EXPECT_GT(modules, 10u);
        EXPECT_GT(functions, modules);
        // The rights-only codes belong to the rights tree, not to the main window.
        EXPECT_EQ(ds.Locate("Code", "850000"), condition == rights_tree);
    }
    // The main window's first module is a module, with its displayed text.
    protocol::TDataSet ds =
        Rows(site.Call("GetRs", {S("AllRights"), S(main_window), S(""), S("1")}));
    ASSERT_EQ(ds.RecordCount(), 1u);
    ds.First();
    EXPECT_EQ(ds.FieldByName("ChineseSimplified").AsString(),
              site.Value("select top 1 ChineseSimplified from BaseFunction " + main_window + " order by Code"));
}

TEST_F(Site, AuditRecordSetTakesTheDayTheConditionAndTheRowLimit) {
    // The rows are written by a user of their own, logged in as "auditor".
    site.Exec("insert into BaseUser (ID,Name,Password,UserGroupID,PersonnelID) values (960,'auditor','" +
              server::HashPassword(Md5Hex("pw"), 1000) +
              "',(select UserGroupID from BaseUser where ID=1),(select min(ID) from BasePersonnel "
              "where ID not in (select PersonnelID from BaseUser)))");
    ASSERT_FALSE(site.Login("960", "pw").empty());
    // Each add leaves one audit row under the session's user. As nobody else works as auditor, the
    // filter on 操作员 finds exactly these three rows, whatever the demo data holds.
    for (const char* name : {"审计一", "审计二", "审计三"}) {
        protocol::TDataSet ds = Rows(site.Call("GetSingleSheet", {S("DictNightKind"), S("0")}));
        ds.Append();
        ds.FieldByName("Name").SetString(name);
        ds.Post();
        ASSERT_TRUE(protocol::IsSuccess(
            site.Call("AddSingleSheet", {S("auditor"), S("DictNightKind"), S("0"),
                                         protocol::StreamToVariant(ds.SaveToBytes())})
                .out));
    }
    const std::string today = site.Value("select CONVERT(varchar(10),GETDATE(),23)");
    // The condition names the column by its displayed heading, 操作员. The third parameter is the day
    // and the fourth the row limit, both left empty here, and today's three rows must still be
    // found.
    const Answer a =
        site.Call("GetRs", {S("HandleLogDay"), S("Where 操作员='auditor'"), S(""), S("")});
    protocol::TDataSet ds = Rows(a);
    EXPECT_EQ(a.out.at(2).Number, 1);  // the ID column is hidden
    EXPECT_EQ(Columns(ds), (Strings{"ID", "时间", "表名", "操作", "记录ID", "操作员", "内容"}));
    ASSERT_EQ(ds.RecordCount(), 3u);
    ds.First();
    EXPECT_NE(ds.FieldByName("内容").AsString().find("Name=审计三"),
              std::string::npos);  // newest first
    EXPECT_EQ(ds.FieldByName("时间").AsString().substr(0, 10), today);

    // With the day given, the same three rows must come back. The next call adds a limit of 2 and
    // gets two of them, and the one after it asks for another day and gets none.
    EXPECT_EQ(
        Rows(site.Call("GetRs", {S("HandleLogDay"), S("Where 操作员='auditor'"), S(today), S("")}))
            .RecordCount(),
        3u);
    EXPECT_EQ(
        Rows(site.Call("GetRs", {S("HandleLogDay"), S("Where 操作员='auditor'"), S(today), S("2")}))
            .RecordCount(),
        2u);
    EXPECT_EQ(Rows(site.Call("GetRs", {S("HandleLogDay"), S("Where 操作员='auditor'"),
                                       S("2000-01-01"), S("")}))
                  .RecordCount(),
              0u);
    // A date is a quoted value, never SQL.
    EXPECT_EQ(Rows(site.Call("GetRs", {S("HandleLogDay"), S(""), S("x' or '1'='1"), S("")}))
                  .RecordCount(),
              0u);
}

// The day of a charge.
constexpr const char* kChargeDay = "CONVERT(varchar(10),ChargeDate,23)";

// Charge totals per "day/kind" computed straight from the tables.
std::map<std::string, double> ChargeTotals(SiteServer& site) {
    // Style 23 gives the day as yyyy-mm-dd. The alias M ties the date to the bill, since this
    // query joins two tables.
    const std::string day = "CONVERT(varchar(10),M.ChargeDate,23)";
    // Both the bill and the line must not be reversed. Rows joins the values with "/" and the
    // records with line breaks, so each line reads day/kind/total.
    std::stringstream rows(site.Rows("select " + day + ",I.ChargeKind,sum(I.FeeTotal) from ClinicCharge M join "
                                     "ClinicChargeItem I on I.MainID=M.ID where M.IsRed=0 and I.IsRed=0 group by " +
                                         day + ",I.ChargeKind",
                                     "/", "\n"));
    std::map<std::string, double> out;
    for (std::string row; std::getline(rows, row);) {
        // Splitting at the last slash keeps day and kind together as the key and leaves the total:
        // day/西药/12.5 becomes the key day/西药 with the value 12.5.
        const auto slash = row.rfind('/');
        out[row.substr(0, slash)] = std::stod(row.substr(slash + 1));
    }
    return out;
}

TEST_F(Site, ChargeCrossTabSumsEveryKindPerDay) {
    // One line of an unlisted kind and one reversed line, so both rules show.
    const std::string day = site.Value(std::string("select min(") + kChargeDay + ") from ClinicCharge");
    const std::string bill =
        site.Value(std::string("select min(ID) from ClinicCharge where ") + kChargeDay + "='" + day + "'");
    // The first line adds 7 under 挂号费, which has no column of its own and must appear under 其他.
    // The second is a reversed line of 1000 under the listed kind 诊查费 and must not appear
    // anywhere.
    site.Exec(
        "insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,IsRed) values"
        "(" +
            bill + ",'F0016',7,1,7,'挂号费',0),(" + bill + ",'F0016',1000,1,1000,'诊查费',1)");
    // The totals are read after the two lines were inserted, because they are what the cross tab
    // is compared with.
    auto totals = ChargeTotals(site);
    totals[day + "/挂号费"] = 7;  // listed under 其他

    // The order is that of the columns in the report. 其他费 is a charge kind with its own column and
    // is not the same as 其他, which collects the kinds missing from this list.
    const Strings kinds = {"诊查费", "检查费", "特殊检查费", "化验费", "放射费",
                           "治疗费", "护理费", "手术费",     "麻醉费", "材料费",
                           "西药",   "中成药", "中草药",     "其他费"};
    protocol::TDataSet ds = Rows(site.Call("GetPivotRs", {S("ClinicChargeKindSum"), S(""), S("")}));
    EXPECT_EQ(Columns(ds), Concat(Concat({"日期"}, kinds), {"其他", "合计"}));
    // There must be one row for each day that has a bill which is not reversed. Days with only
    // reversed bills must not show up.
    EXPECT_EQ(ds.RecordCount(),
              std::stoul(site.Value(
                  std::string("select count(distinct ") + kChargeDay + ") from ClinicCharge where IsRed=0")));
    double grand = 0, all = 0;
    for (const auto& [k, v] : totals) all += v;
    std::string previous;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const std::string date = ds.FieldByName("日期").AsString();
        // Strictly ascending dates mean that the days are sorted and that no day is split over two
        // rows.
        EXPECT_LT(previous, date);
        previous = date;
        double row = 0;
        for (const auto& kind : kinds) {
            // The leading 0 turns an empty cell into "0", since stod throws on an empty string. A
            // filled cell keeps its value: "012.5" is still 12.5. This holds only for amounts that
            // are not negative.
            const double got = std::stod("0" + ds.FieldByName(kind).AsString());
            const auto it = totals.find(date + "/" + kind);
            // A kind without charges on that day has no entry in the map, and its cell must then
            // count as zero.
            EXPECT_DOUBLE_EQ(got, it == totals.end() ? 0.0 : it->second) << date << " " << kind;
            row += got;
        }
        const double others = std::stod("0" + ds.FieldByName("其他").AsString());
        // Only the inserted line may land in 其他. The demo data must therefore contain no other
        // charges of an unlisted kind.
        EXPECT_DOUBLE_EQ(others, date == day ? 7.0 : 0.0) << date;
        row += others;
        // The total is read without the leading 0, so an empty total makes stod throw instead of
        // passing as zero. It is compared with a small tolerance because the sums are formed in a
        // different order.
        const double total = std::stod(ds.FieldByName("合计").AsString());
        EXPECT_NEAR(total, row, 1e-6) << date;
        grand += total;
    }
    // The sum over all rows must equal the sum over all kinds taken from the tables. This also
    // catches charges that every single cell check would miss, such as a whole day left out.
    EXPECT_NEAR(grand, all, 1e-6);

    // The report's date range applies to the rows before they are pivoted.
    const std::string condition = "where 日期 between '" + day + "' and '" + day + "'";
    protocol::TDataSet one =
        Rows(site.Call("GetPivotRs", {S("ClinicChargeKindSum"), S(condition), S("")}));
    ASSERT_EQ(one.RecordCount(), 1u);
    one.First();
    EXPECT_EQ(one.FieldByName("日期").AsString(), day);
}

TEST_F(Site, ManufacturerLookUpFindsByNamePinyinAndKey) {
    // The typed text and the key are separate parameters. Typing searches by name or code letters,
    // while the key fetches the record that a field already refers to.
    auto search = [&](const std::string& typed, const std::string& key = "") {
        return Rows(site.Call("GetSearch",
                              {S("ManuFacturer"), S(""), S("ActAdd"), S(typed), S(""), S(key)}));
    };
    // Empty text must not filter at all, so the look-up offers every manufacturer when nothing has
    // been typed.
    protocol::TDataSet all = search("");
    EXPECT_EQ(std::to_string(all.RecordCount()), site.Value("select count(*) from DictManufacturer"));
    // The positions matter here and not only the names: the first column is what gets stored, the
    // second is what the user reads.
    const Strings columns = Columns(all);
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0], "ID");        // the key the field stores
    EXPECT_EQ(columns[1], "生产企业");  // the column titled like the field's label

    protocol::TDataSet by_name = search("扬子");
    ASSERT_EQ(by_name.RecordCount(), 1u);
    by_name.First();
    EXPECT_EQ(by_name.FieldByName("生产企业").AsString(), "扬子江药业集团有限公司");

    // The letters trt do not occur in the Chinese name, so this hit can only come from the
    // initials of its pinyin.
    protocol::TDataSet by_pinyin = search("trt");  // Tong Ren Tang, typed in lower case
    ASSERT_EQ(by_pinyin.RecordCount(), 1u);
    by_pinyin.First();
    EXPECT_EQ(by_pinyin.FieldByName("生产企业").AsString(), "同仁堂科技发展股份有限公司");

    const std::string id =
        site.Value("select ID from DictManufacturer where Name='华北制药股份有限公司'");
    // The typed text is empty, which alone would return every row. The single result shows that
    // the key narrows the search.
    protocol::TDataSet by_key = search("", id);
    ASSERT_EQ(by_key.RecordCount(), 1u);
    by_key.First();
    EXPECT_EQ(by_key.FieldByName("ID").AsString(), id);

    // Typed text is a value whatever it holds.
    EXPECT_EQ(search("x' or '1'='1").RecordCount(), 0u);
    EXPECT_EQ(search("%' union select 1,2,3,4,5,6 --").RecordCount(), 0u);
}

// Typed text reaches the database as a value (bound, not pasted) and matches what the same text
// matched as a literal: quotes, "%" and "_" keep their LIKE meaning, keywords are only text.
TEST_F(Site, PatientSearchesMatchTypedTextAsTheLiteralDid) {
    // The names come in pairs that tell a wildcard from a plain character: 100% and 100x, a_b and
    // axb. The others contain quotes or words of SQL.
    const Strings names = {"O'Brien", "'quoted'", "100%", "100x", "a_b", "axb", "select * from Patient",
                           "x' or '1'='1"};
    for (const auto& n : names) {
        std::string quoted;
        // Each quote is doubled and every other character is copied once, so O'Brien becomes
        // O''Brien. This is needed because the insert writes the name as an SQL literal.
        for (const char ch : n) quoted.append(ch == '\'' ? 2 : 1, ch);
        site.Exec("insert into Patient(HandleSN, Name) values ('T-" + quoted + "', '" + quoted + "')");
    }
    struct Case {
        std::string typed;
        Strings found;  // by name, sorted
    };
    // The match is made on the beginning of the name. "'" finds 'quoted' but not O'Brien, and "_b"
    // finds nothing because neither a_b nor axb has b as its second character. "a_b" finds both,
    // as the underscore stands for any one character.
    const std::vector<Case> cases = {
        {"O'", {"O'Brien"}},
        {"'", {"'quoted'"}},
        {"100%", {"100%", "100x"}},  // "%" in typed text was always a wildcard
        {"a_b", {"a_b", "axb"}},
        {"_b", {}},
        {"select", {"select * from Patient"}},
        {"x' or '1'='1", {"x' or '1'='1"}},
        {"' or 1=1 --", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string quoted;
        for (const char ch : c.typed) quoted.append(ch == '\'' ? 2 : 1, ch);
        // This direct query is the reference for the two server calls below. It also checks the
        // expected list itself, since a demo patient whose name happens to match would show up
        // here first.
        const std::string literal =
            site.Column("select Name from Patient where Name like '" + quoted + "%' order by Name", "|");
        // The order of the server's rows is not part of this test, so they are sorted first. The
        // expected names must therefore be written in sorted order.
        auto sorted = [](Strings v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        // The names are joined in the same form that the reference query returns, so two hits read
        // 100%|100x and no hit is an empty text.
        auto joined = [](const Strings& v) {
            std::string s;
            for (const auto& x : v) s += (s.empty() ? "" : "|") + x;
            return s;
        };
        EXPECT_EQ(joined(c.found), literal);  // what the literal text matches, here and before

        // The page receives a finished condition, in which the quotes are doubled and the % is
        // appended. The look-up below receives the text exactly as typed, and both must find the
        // same patients.
        protocol::TDataSet page = Rows(Page("Patient", "Where 姓名 like '" + quoted + "%'"));
        EXPECT_EQ(sorted(ColumnValues(page, "姓名")), c.found);
        protocol::TDataSet lookup =
            Rows(site.Call("GetSearch", {S("PatientID"), S(""), S("ActAdd"), S(c.typed), S(""), S("")}));
        EXPECT_EQ(sorted(ColumnValues(lookup, "姓名")), c.found);
    }
}

// A look-up offers at most 200 rows (a drop-down is read, not scrolled through), or its own
// smaller top.
TEST(SiteLookUps, OfferAtMostTheirRowCap) {
    // The look-up pairs DictList with itself, so n entries give n times n rows without inserting
    // any data. The definitions below share this text and add only their own top.
    const std::string many =
        "sql = 'select A.ID as ID, A.ListValue as 名称 from DictList A cross join DictList B', "
        "match = '名称 like {like1}', read = Anyone";
    // This test builds its own server because it needs additional look-ups in the GetSearch
    // script. The four differ only in top: none, 5000, -1 and 7.
    SiteServer site("", {{"GetSearch", "Searches.TestNoTop = {" + many + "}\n"
                                       "Searches.TestBigTop = {" + many + ", top = 5000}\n"
                                       "Searches.TestNoLimit = {" + many + ", top = -1}\n"
                                       "Searches.TestSmallTop = {" + many + ", top = 7}\n"}});
    ASSERT_FALSE(site.Login().empty());
    const long rows = std::stol(site.Value("select count(*) from DictList"));
    // The data must exceed the cap, or the limit would not be seen. This takes at least 15 entries
    // in DictList, since 14 give 196 rows and 15 give 225.
    ASSERT_GT(rows * rows, 200);
    // A missing top, a larger one and a negative one all end at 200, so a definition can lower the
    // cap but not raise or remove it. The top of 7 is below the cap and stays as it is.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"TestNoTop", 200}, {"TestBigTop", 200}, {"TestNoLimit", 200}, {"TestSmallTop", 7}};
    for (const auto& [name, cap] : cases) {
        protocol::TDataSet ds = Rows(site.Call("GetSearch", {S(name), S(""), S("ActAdd"), S(""), S(""), S("")}));
        EXPECT_EQ(ds.RecordCount(), cap) << name;
    }
}

}  // namespace
}  // namespace orvane::test
