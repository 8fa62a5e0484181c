/*
 * Opens the order report screens under several logins, fills their criteria and checks both ends
 * of the exchange: the condition text the screen builds and the rows that come back. The expected
 * figures come from one fixed set of rows inserted once for the suite, so a change to a quantity,
 * price or date there shifts totals in several tests. Two tests also print and search the text of
 * the captured PDF. The last test leaves the screens out and asks for record sets directly, to see
 * which logins the server turns away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/modules/inpatient/inpatient_reports.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_reports.h"
#include "tests/client/desk_support.h"

// The order reports opened through their functions, against the test's own stay and clinic
// prescription of May 2002 (the demo's are recent).

namespace orvane::client::orders {
namespace {

using namespace desk;
using inpatient::TFormInpatientReport;

// ZYT9901 测试丙 (内科, 内科病区, the ward's first bed, doctor 张建国), admitted 2002-05-01:
//   9901 阿莫西林胶囊 X0001 2 at 12.5 by 静脉滴注 qd from 05-01, executed by 赵丽 on 05-01 and
//        05-02 (the execution of 05-03 refunded): 4, 50;
//   9902 一级护理 F0012 at 20 from 05-01, executed on 05-01 and 05-02 by 赵丽: 40;
//   9903 金银花 C0005 10 at 0.3 by 煎服 from 05-02, executed on 05-02 by 何平: 3;
//   9904 硝苯地平缓释片 X0009 1 at 22 by 口服, 05-01 to 05-02, executed on 05-01 by 赵丽: 22;
// a clinic prescription of 王志强 (外科) charged on 2002-05-02: X0001 3 at 12.5 (37.5), X0009 2
//   at 22 (44), and one not charged (X0001 100) that counts nowhere.
const char* const kFixture = R"sql(
insert into BookInpatient(HandleSN,PatientID,Name,BookDate,SexID,Age,OfficeID,DoctorID,WardOfficeID,BedID,
  InsuranceKindID,YbKindID,PersonnelID,State) values
  ('ZYT9901','','测试丙','2002-05-01 09:00:00',1,'50',(select ID from BaseOffice where Name='内科'),
   (select ID from BasePersonnel where Name='张建国'),(select ID from BaseOffice where Name='内科病区'),
   (select min(ID) from BaseBedCode where OfficeID=(select ID from BaseOffice where Name='内科病区')),1,1,
   (select ID from BasePersonnel where Name='何平'),0);
insert into DoctorAdviceBook(ID,InpatientSN,KindID,ChargeKind,AdviceDate,Code,Price,Quantity,QuantityFact,
  AdministrationMethodID,ExecuteFreqID,DoctorID,BeginDate,EndDate,State,IsAudit) values
  (9901,'ZYT9901',1,'西药','2002-05-01','X0001',12.5,2,2,(select ID from DictAdministrationMethod where Name='静脉滴注'),
   (select ID from DictExecuteFreq where Name='qd'),(select ID from BasePersonnel where Name='张建国'),'2002-05-01','',2,1),
  (9902,'ZYT9901',1,'护理费','2002-05-01','F0012',20,1,1,null,(select ID from DictExecuteFreq where Name='qd'),
   (select ID from BasePersonnel where Name='张建国'),'2002-05-01','',2,0),
  (9903,'ZYT9901',2,'中草药','2002-05-02','C0005',0.3,10,10,(select ID from DictAdministrationMethod where Name='煎服'),
   null,(select ID from BasePersonnel where Name='张建国'),'2002-05-02','',2,1),
  (9904,'ZYT9901',1,'西药','2002-05-01','X0009',22,1,1,(select ID from DictAdministrationMethod where Name='口服'),
   (select ID from DictExecuteFreq where Name='qd'),(select ID from BasePersonnel where Name='张建国'),'2002-05-01',
   '2002-05-02',3,1);
insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate,ExecuterID,IsRed) values
  (9901,'2002-05-01',(select ID from BasePersonnel where Name='赵丽'),0),
  (9901,'2002-05-02',(select ID from BasePersonnel where Name='赵丽'),0),
  (9901,'2002-05-03',(select ID from BasePersonnel where Name='赵丽'),1),
  (9902,'2002-05-01',(select ID from BasePersonnel where Name='赵丽'),0),
  (9902,'2002-05-02',(select ID from BasePersonnel where Name='赵丽'),0),
  (9903,'2002-05-02',(select ID from BasePersonnel where Name='何平'),0),
  (9904,'2002-05-01',(select ID from BasePersonnel where Name='赵丽'),0);
insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,DoctorID,IsCharge,IsRed) values
  (9901,'CFT9901','MZT9901','西成药处方','2002-05-02 10:00:00',(select ID from BaseOffice where Name='外科'),
   (select ID from BasePersonnel where Name='王志强'),1,0),
  (9902,'CFT9902','MZT9901','西成药处方','2002-05-02 11:00:00',(select ID from BaseOffice where Name='外科'),
   (select ID from BasePersonnel where Name='王志强'),0,0);
insert into ClinicRecipeItem(MainID,Code,Price,Quantity,Pairs) values
  (9901,'X0001',12.5,3,1),(9901,'X0009',22,2,1),(9902,'X0001',12.5,100,1);
)sql";

// Holds the helpers shared by the tests below. They are static because the database behind site_
// is set up per suite, not per test.
class OrderReportsTest : public TDeskTest {
  protected:
    // GoogleTest runs this once for the suite, which suits rows with fixed IDs such as 9901:
    // inserting them before each test would repeat the same IDs. The base version has to be called
    // by hand, since this one hides it, and it comes first because site_ is used right after.
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        // The rows find offices, staff and dictionary entries by name through subselects, so they
        // depend on those names being present and unique in the database, not on particular IDs.
        site_->Exec(kFixture);
    }
    // A text that is not in the list gives index -1, which fails the check and names the missing
    // text. The ASSERT leaves just this helper; the calling test goes on.
    static void Select(TMyComboBox* c, const char* text) {
        c->setCurrentIndex(c->findText(U(text)));
        ASSERT_GE(c->currentIndex(), 0) << text;
    }
    // The answer's rows, each as column -> text, in order.
    static std::vector<std::map<std::string, std::string>> Rows(TFormTmpltReport* r) {
        // Reading walks the report's own dataset to its end, so a caller cannot count on the
        // current record staying where it was.
        std::vector<std::map<std::string, std::string>> out;
        protocol::TDataSet& ds = r->GridReport->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            auto& row = out.emplace_back();
            // Values are stored under their column names, so the tests do not depend on column
            // order. Looking up a missing column later with [] yields an empty string, which then
            // fails the comparison with a non-empty expected value.
            for (int c = 0; c < ds.ColumnCount(); ++c) row[ds.Column(c).Name] = ds.AsString(c);
        }
        return out;
    }
    // Takes the ward's bed with the lowest ID, the same one the fixture picks with min(ID), so
    // filtering by this code must still find the stay ZYT9901.
    static std::string BedCode() {
        return site_->Value("select top 1 Code from BaseBedCode where OfficeID=(select ID from BaseOffice where "
                            "Name='内科病区') order by ID");
    }
};

using TCriteria = std::function<void(TFormInpatientReport*)>;

// Wraps the common date range around optional further criteria. The capture is by value because
// the returned function outlives this call; capturing more by reference would leave it dangling.
TCriteria May(TCriteria more = {}) {
    return [=](TFormInpatientReport* r) {
        // The range includes both its ends: the executions of 2002-05-01, the fixture's first day,
        // are part of the expected totals.
        r->DateBegin->setText(QStringLiteral("2002-05-01"));
        r->DateEnd->setText(QStringLiteral("2002-05-31"));
        // Calling an empty std::function throws, so cases without further criteria are let through
        // here. It runs after the dates are set, so a case could also replace them.
        if (more) more(r);
    };
}

// Each report as its users open it: the condition it sends, the rows it answers (a row named by
// its key columns; numbers compared as numbers; a key mapped to nothing must be absent).
TEST_F(OrderReportsTest, ReportsAnswerTheFiguresOfTheirCriteria) {
    // One report opened by one user. The first four fields say how to reach it and which form must
    // appear, the criteria fill it in, and the rest is what the request and the answer must hold.
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        const char* class_name;
        TCriteria criteria;
        const char* rs_name;
        // Compared with the built condition character by character, so spacing, quoting and the
        // order of the parts matter.
        std::string condition;
        // The columns that identify a row; their values are joined with "/" when there is more
        // than one.
        std::vector<std::string> key;
        std::map<std::string, std::map<std::string, std::string>> rows;
        // The number of rows in the whole answer. It catches extra rows that the listed
        // expectations do not mention.
        int count;
        // Stands last with a default so that cases without a row limit can leave it out. The first
        // ranking case expects "10" without typing a count, so that is what the screen sends when
        // its count box is left alone.
        const char* top = "-1";
    };
    const std::string in_may = "between '2002-05-01' and '2002-05-31'";
    // The totals follow from the fixture. The doctor's 115 is 50 + 22 of western drugs, 3 of herbs
    // and 40 of nursing; 赵丽's 112 is the same without the 3 executed by 何平. X0001 adds 3 clinic
    // and 4 ward units to 7, and 7 x 12.5 = 87.5. In the last ranking 王志强 leads with 37.5 + 44 =
    // 81.5, while 张建国 reaches at most 50 + 22 + 3 = 75 and drops out of a top 1.
    const Case cases[] = {
        // The western pharmacy settles its own kinds only; the refunded execution is no use.
        {"admin", "西药房管理", "住院药品结算", "TFormWardDrugStuffSum",
         May([](TFormInpatientReport* r) {
             Select(r->CBBOffice, "内科病区");
             QStringList kinds;
             for (int i = 0; i < r->CbbDrugKind->count(); ++i) kinds << r->CbbDrugKind->itemText(i);
             EXPECT_EQ(kinds, (QStringList{U("西药"), U("中成药")}));
         }),
         "WardDrugStuffSum", "where 住院病区='内科病区' and 类别='西药' and 日期 " + in_may,
         {"编码"}, {{"X0001", {{"数量", "4"}, {"金额", "50"}, {"名称", "阿莫西林胶囊"}}}, {"X0009", {{"金额", "22"}}},
                    {"C0005", {}}, {"F0012", {}}}, 2},
        // The herbal pharmacy's drug orders of the stay: the herbs only, with what was given.
        {"admin", "中草药房管理", "用药医嘱查询", "TFormDoctorAdviceDrugView",
         May([](TFormInpatientReport* r) { r->Stay->InpatientSN->SetValue(QStringLiteral("ZYT9901")); }),
         "DoctorAdviceDrugView", "where 类别 in ('中草药') and 住院编号='ZYT9901' and 日期 " + in_may,
         {"编码"}, {{"C0005", {{"执行次数", "1"}, {"执行数量", "10"}, {"金额", "3"}, {"给药方式", "煎服"},
                             {"医嘱类别", "临时"}}}}, 1},
        {"admin", "住院药房", "用药医嘱查询", "TFormDoctorAdviceDrugView",
         May([](TFormInpatientReport* r) { r->Stay->InpatientSN->SetValue(QStringLiteral("ZYT9901")); }),
         "DoctorAdviceDrugView", "where 类别 in ('西药','中成药','中草药') and 住院编号='ZYT9901' and 日期 " + in_may,
         {"编码"}, {{"X0001", {{"执行次数", "2"}, {"金额", "50"}, {"审核状态", "通过"}}},
                    {"X0009", {{"医嘱状态", "已停止"}}}, {"C0005", {{"类别", "中草药"}}}, {"F0012", {}}}, 3},
        // What the doctor's orders charged, by kind.
        {"zhaoli", "医嘱管理", "医生工作量统计", "TFormWardDoctorSum", May(), "WardDoctorSum",
         "where 日期 " + in_may, {"医生"},
         {{"张建国", {{"科室", "内科"}, {"西药", "72"}, {"中草药", "3"}, {"护理费", "40"}, {"合计", "115"}}}}, 1},
        {"zhaoli", "医嘱管理", "科室工作量统计", "TFormOfficeLoadSum", May(), "OfficeLoadSum",
         "where 执行日期 " + in_may, {"科室"},
         {{"内科", {{"患者人数", "1"}, {"执行次数", "6"}, {"金额", "115"}}}}, 1},
        {"zhaoli", "医嘱管理", "护士工作量统计", "TFormNurseLoadSum", May(), "NurseLoadSum",
         "where 执行日期 " + in_may, {"执行人"},
         {{"赵丽", {{"住院病区", "内科病区"}, {"执行次数", "5"}, {"金额", "112"}}}, {"何平", {{"执行次数", "1"}}}}, 2},
        // The drugs given in the clinic and the wards; the prescription not charged is none.
        {"admin", "院长查询", "用药统计", "TFormUseDrugSum", May(), "UseDrugSum", "where 日期 " + in_may, {"编码"},
         {{"X0001", {{"门诊数量", "3"}, {"住院数量", "4"}, {"数量", "7"}, {"金额", "87.5"}}},
          {"X0009", {{"门诊数量", "2"}, {"住院数量", "1"}, {"金额", "66"}}}, {"C0005", {{"金额", "3"}}}}, 3},
        // The doctors who prescribed the drugs named, by amount.
        {"admin", "院长查询", "医生用药排名", "TFormUseDrugRankDoctor",
         May([](TFormInpatientReport* r) { r->EdtCondition->setText(QStringLiteral("X0001")); }),
         "UseDrugRankDoctor", "where 用药日期 " + in_may + " and (编码 like '%X0001%' or 名称 like '%X0001%')",
         {"医生"}, {{"张建国", {{"排名", "1"}, {"金额", "50"}}}, {"王志强", {{"排名", "2"}, {"金额", "37.5"}}}}, 2,
         "10"},
        {"admin", "院长查询", "医生用药排名", "TFormUseDrugRankDoctor",
         May([](TFormInpatientReport* r) { r->EdtCount->setText(QStringLiteral("1")); }), "UseDrugRankDoctor",
         "where 用药日期 " + in_may, {"医生"}, {{"王志强", {{"排名", "1"}, {"金额", "81.5"}}}, {"张建国", {}}}, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.module + "/" + c.function);
        // The login differs between cases, so the desk is set up again for each one; the form
        // pointer of the previous round is not used after this.
        Desk(c.login);
        auto* r = Open<TFormInpatientReport>(c.module, c.function);
        ASSERT_NE(r, nullptr);
        // The cases all open as the same C++ type, so the object name is what tells one report
        // from another.
        EXPECT_EQ(r->objectName(), U(c.class_name));
        // The criteria go in before the click, because the click is what turns them into the
        // request examined below.
        c.criteria(r);
        r->BtnReport->click();
        // A message here means the report was refused or failed, and its text explains why. The
        // streamed part is evaluated only when the check fails, so LastMessage is not asked for on
        // an empty list.
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        EXPECT_EQ(r->ReportParam.RsName, c.rs_name);
        EXPECT_EQ(r->ReportParam.SearchStr, c.condition);
        EXPECT_EQ(r->ReportParam.ParamTop, c.top);
        EXPECT_TRUE(r->HasLayout());
        std::map<std::string, std::map<std::string, std::string>> rows;
        for (auto& row : Rows(r)) {
            std::string key;
            for (const std::string& k : c.key) key += (key.empty() ? "" : "/") + row[k];
            // Rows are filed under their key, so the count compared next is one of distinct keys.
            rows[key] = row;
        }
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.count));
        for (const auto& [key, values] : c.rows) {
            const auto row = rows.find(key);
            // An empty set of expected values marks a row that must not appear, such as F0012 on a
            // drug report. The continue also keeps the end iterator from being dereferenced below.
            if (values.empty()) {
                EXPECT_EQ(row, rows.end()) << key << " should not be listed";
                continue;
            }
            // This has to stop the test instead of merely recording a failure, since row->second
            // is read next.
            ASSERT_NE(row, rows.end()) << key;
            for (const auto& [column, value] : values) {
                const QString got = QString::fromStdString(row->second[column]);
                bool number = false;
                // The expected text decides how to compare. "50" parses as a number, so an answer
                // of "50.00" matches it; "临时" does not parse and must match exactly.
                const double v = QString::fromStdString(value).toDouble(&number);
                if (number)
                    EXPECT_DOUBLE_EQ(got.toDouble(), v) << key << " " << column;
                else
                    EXPECT_EQ(got.toStdString(), value) << key << " " << column;
            }
        }
    }
}

// The ranking: the drugs by amount, each followed by as many of its doctors as asked, the rank
// of both; a statistics item narrows the drugs. The printout names each drug once.
TEST_F(OrderReportsTest, DrugRankingListsEachDrugsDoctorsUnderIt) {
    // Set before the report is opened, because the hospital's name is expected on the printout at
    // the end.
    ClientIni.HospitalName = "测试人民医院";
    Desk("admin");
    auto* r = Open<TFormInpatientReport>("院长查询", "药品排名");
    ASSERT_NE(r, nullptr);
    // The shared DateBegin member must point at this form's own control, named DtBegin, or the
    // dates typed through it would not reach the condition.
    EXPECT_EQ(r->DateBegin->objectName(), QStringLiteral("DtBegin"));
    r->DateBegin->setText(QStringLiteral("2002-05-01"));
    r->DateEnd->setText(QStringLiteral("2002-05-31"));
    Select(r->CbbCondition, "基本药物");
    // Two separate limits: this one is the number of drugs and the next the number of doctors
    // under each, so 2 and 1 allow at most 2 x 1 rows.
    r->EdtCount->setText(QStringLiteral("2"));
    r->EdtDetailCount->setText(QStringLiteral("1"));
    r->BtnReport->click();
    ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
    EXPECT_EQ(r->ReportParam.SearchStr,
              "where 用药日期 between '2002-05-01' and '2002-05-31' and 药品统计项 like '%基本药物%'");
    // ParamTop carries the number of drugs; the doctors per drug are not part of it.
    EXPECT_EQ(r->ReportParam.ParamTop, "2");
    // X0001 87.5 (张建国 50, 王志强 37.5), X0009 66 (王志强 44, 张建国 22); the herb is no 基本药物.
    const auto rows = Rows(r);
    ASSERT_EQ(rows.size(), 2u);
    // The columns are rank, code and amount of the drug, then rank, name and amount of the doctor.
    // With one doctor per drug the larger share remains: 50 over 37.5 for X0001 and 44 over 22 for
    // X0009.
    const std::vector<std::vector<std::string>> want = {{"1", "X0001", "87.5", "1", "张建国", "50"},
                                                        {"2", "X0009", "66", "1", "王志强", "44"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        // A copy, because rows is const and looking up a map with [] needs one that can be
        // changed.
        auto row = rows[i];
        // The amounts go through a double and back to text, so trailing zeros in the answer make
        // no difference: "87.50" and "87.5" both come out as "87.5".
        EXPECT_EQ((std::vector<std::string>{row["排名"], row["编码"],
                                            QString::number(QString::fromStdString(row["金额"]).toDouble()).toStdString(),
                                            row["细项排名"], row["医生"],
                                            QString::number(QString::fromStdString(row["细项金额"]).toDouble()).toStdString()}),
                  want[i]);
    }
    // Every doctor of the top drug, the drug still once on paper.
    r->EdtCount->setText(QStringLiteral("1"));
    // Five is more than the drug has. The limit is an upper bound, so the answer holds the two
    // doctors that exist and no filler rows.
    r->EdtDetailCount->setText(QStringLiteral("5"));
    r->BtnReport->click();
    ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
    ASSERT_EQ(Rows(r).size(), 2u);
    r->BtnPrint->click();
    ASSERT_EQ(capture.printed.size(), 1u);
    const QString pdf = PdfText(capture.printed.back());
    // The answer has two rows for this drug, one per doctor, so a count of one shows that the
    // printout groups them under a single heading.
    EXPECT_EQ(pdf.count(U("阿莫西林胶囊")), 1) << pdf.toStdString();
    for (const char* t : {"测试人民医院", "药品统计项：基本药物", "排名数量：1", "细项数量：5", "张建国", "王志强",
                          "开始日期：2002-05-01"})
        EXPECT_TRUE(pdf.contains(U(t))) << t << "\n" << pdf.toStdString();
    // The second drug was listed in the first request but lies outside the top 1 asked for last,
    // so the paper must follow the latest request.
    EXPECT_FALSE(pdf.contains(U("硝苯地平")));
}

// The execution sheets: the orders in force that day in the ward under the sheet's kind, the
// layout of the kind, "全部" beds adding nothing, the beds following the ward.
TEST_F(OrderReportsTest, ExecutionSheetsListTheDaysOrdersOfTheirKind) {
    ClientIni.HospitalName = "测试人民医院";
    Desk("zhaoli");
    auto* r = Open<TFormDoctorAdviceExecBill>("医嘱管理", "执行单打印");
    ASSERT_NE(r, nullptr);
    Select(r->CbbWardOffice, "内科病区");
    // Choosing the ward must leave the bed list on "全部", the entry at index 0 that the loop below
    // relies on for sheets without a bed.
    ASSERT_EQ(r->CBBBed->currentText(), U("全部"));
    // At least 1, since index 0 is taken by "全部" and a result of -1 would mean the ward's bed was
    // not loaded.
    EXPECT_GE(r->CBBBed->findText(QString::fromStdString(BedCode())), 1);
    // The sheets follow the order's dates, not its executions: X0009 was executed on 05-01 alone,
    // yet it is on the oral sheet of 05-02 because the order runs to that day, and it is gone on
    // 05-03. C0005 has no end date and stays, reaching the 口服 sheet through its method 煎服. Codes
    // are written in sorted order to match the sort below.
    const struct {
        const char* kind;
        const char* day;
        bool one_bed;
        const char* rs_name;
        const char* layout;
        std::vector<std::string> codes;
    } cases[] = {
        {"输液", "2002-05-02", false, "DoctorAdviceExecBill", "DoctorAdviceExecBillIVD", {"X0001"}},
        {"口服", "2002-05-02", false, "DoctorAdviceExecBill", "DoctorAdviceExecBill", {"C0005", "X0009"}},
        {"口服", "2002-05-03", true, "DoctorAdviceExecBill", "DoctorAdviceExecBill", {"C0005"}},  // X0009 ended
        {"护理", "2002-05-02", true, "DoctorAdviceExecBill", "DoctorAdviceExecBill", {"F0012"}},
        {"注射", "2002-05-02", false, "DoctorAdviceExecBill", "DoctorAdviceExecBillInject", {}},
        {"卡片", "2002-05-02", false, "DoctorAdviceExecBillCard", "DoctorAdviceExecBillCard", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.day);
        Select(r->CbbKind, c.kind);
        r->DT1->setText(QString::fromLatin1(c.day));
        // The bed is set again in each round, because the same form is used throughout and a bed
        // from the previous case would otherwise narrow this one.
        r->CBBBed->setCurrentIndex(c.one_bed ? r->CBBBed->findText(QString::fromStdString(BedCode())) : 0);
        r->BtnReport->click();
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        std::string condition = std::string("where 执行单类别='") + c.kind + "' and 住院病区='内科病区' and 执行日期='" +
                                c.day + "'";
        // The bed adds its own part at the end of the condition; with "全部" chosen the text must
        // stop after the date.
        if (c.one_bed) condition += " and 床位编号='" + BedCode() + "'";
        EXPECT_EQ(r->ReportParam.SearchStr, condition);
        EXPECT_EQ(r->ReportParam.RsName, c.rs_name);
        EXPECT_EQ(r->ReportParam.ParamDate, c.day);
        // The layout is checked apart from the record set, as 输液 and 注射 read the same set as 口服
        // but print on layouts of their own.
        EXPECT_EQ(r->ReportName, U(c.layout));
        std::vector<std::string> codes;
        for (auto& row : Rows(r)) {
            // The condition covers the whole ward, so rows of other stays may come back too; just
            // the fixture's stay has known codes.
            if (row["住院编号"] == "ZYT9901") codes.push_back(row["编码"]);
        }
        // The test is about which orders are listed, not their sequence, so the codes are sorted
        // before comparing.
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, c.codes);
    }
    // The infusion sheet on paper.
    Select(r->CbbKind, "输液");
    r->DT1->setText(QStringLiteral("2002-05-02"));
    // The loop ended on the 卡片 sheet, so kind, day and bed are all set again before printing.
    r->CBBBed->setCurrentIndex(0);
    r->BtnReport->click();
    r->BtnPrint->click();
    ASSERT_EQ(capture.printed.size(), 1u);
    const QString pdf = PdfText(capture.printed.back());
    for (const char* t : {"输液执行单", "住院病区：内科病区", "执行日期：2002-05-02", "测试丙", "阿莫西林胶囊",
                          "静脉滴注", "滴速"})
        EXPECT_TRUE(pdf.contains(U(t))) << t << "\n" << pdf.toStdString();
    // Nursing care is in force that day as well but belongs to the 护理 sheet, so it must stay off
    // the infusion sheet.
    EXPECT_FALSE(pdf.contains(U("一级护理")));
}

// The server answers each report only to the functions that show it.
TEST_F(OrderReportsTest, RecordSetsAreRefusedToOtherFunctions) {
    // Pairs a login with a record set; pivot is handed on to the request as it stands, and allowed
    // says whether the server must answer.
    const struct {
        const char* login;
        const char* rs_name;
        bool pivot;
        bool allowed;
    } cases[] = {
        {"zhaoli", "DoctorAdviceExecBill", false, true},
        {"guofang", "DoctorAdviceExecBill", false, false},  // a cashier prints no execution sheets
        {"sunwei", "WardDrugStuffSum", false, true},
        {"zhaoli", "UseDrugRankMaster", false, false},      // the director's
        {"hujun", "DoctorAdviceDrugView", false, false},    // the warehouse keeper
        {"zhaoli", "WardDoctorSum", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.rs_name);
        // The answer depends on who is logged in, so each case starts a session of its own before
        // asking.
        LogIn(KnownPassword(*site_, c.login, "pw"), "pw");
        // An empty condition and a row limit of -1, the value that the reports without a ranking
        // send.
        protocol::TGetRsParam p{c.rs_name, "", "2002-05-02", "-1"};
        std::string error;
        try {
            // Called directly and not through a screen, so a refusal has to come from the request
            // itself and not from a menu entry hidden in the client.
            GetReportRs(p, c.pivot, "");
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.allowed) {
            // Any failure counts against an allowed case, not just a missing right, because the
            // text stays empty only when nothing was thrown.
            EXPECT_EQ(error, "");
        } else {
            // Searched for inside the text, since the error may carry more wording around the
            // refusal.
            EXPECT_NE(error.find("权限不足"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace orvane::client::orders
