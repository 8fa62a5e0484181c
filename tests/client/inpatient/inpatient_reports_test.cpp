/*
 * Drives the inpatient report forms end to end against one fixed set of rows inserted before the
 * first test. A test signs in, opens a report through its menu function, lets a criteria callback
 * fill the form, clicks the report button and then reads the grid, the request parameters or the
 * printed PDF. Messages and printouts collect in a shared capture object, so the loops check it
 * after each click and empty it where a leftover would spoil the next round. One test skips the
 * forms and requests record sets directly, to see which accounts are refused. Expected figures are
 * worked out by hand from the inserted rows, so a change to those rows has to be carried through
 * the case tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/modules/inpatient/inpatient_reports.h"
#include "client/modules/inpatient/stay.h"
#include "tests/client/desk_support.h"

// The inpatient reports, opened through their functions by the demo's nurse, cashier, doctor and
// administrator, against stays of the test's own in March 2002 (the demo's stays are recent).

namespace orvane::client::inpatient {
namespace {

using namespace desk;

// ZYT9801 测试甲 (内科, 内科病区), admitted 2002-03-01, still in hospital, moved to the ward's
//   second bed on 2002-03-02. Prepaid 50 with 何平 (a cancelled prepayment of 300 besides).
//   Charged: 一级护理 F0012 at 20 executed on 03-01, 03-02 and 03-03 (the execution of 03-04
//   reversed), 阿莫西林胶囊 X0001 2 at 12.5 on 03-02: 85, balance -35.
// ZYT9802 测试乙 (内科, 内科病区), admitted 2002-03-02: prepaid 500 with 郭芳; charged 腹部B超
//   F0007 80 on 03-03 and 一次性注射器 M0001 4 at 5 on 03-04: 100. A settlement of 03-04 was
//   cancelled (CYT9800); settled on 03-05 (CYT9801) by 郭芳 with 10 reduced: 90 paid out of the
//   prepayment, 410 refunded.
// Night duties: 赵丽 护士夜班 on 03-01 and 03-02 and on 04-01, 张建国 医生夜班 on 03-01.
const char* const kFixture = R"sql(
insert into BookInpatient(HandleSN,PatientID,Name,BookDate,SexID,Age,OfficeID,DoctorID,WardOfficeID,BedID,
  InsuranceKindID,YbKindID,PersonnelID,State) values
  ('ZYT9801','','测试甲','2002-03-01 09:00:00',1,'40',(select ID from BaseOffice where Name='内科'),
   (select ID from BasePersonnel where Name='张建国'),(select ID from BaseOffice where Name='内科病区'),
   (select min(ID) from BaseBedCode where OfficeID=(select ID from BaseOffice where Name='内科病区')),1,1,
   (select ID from BasePersonnel where Name='何平'),0),
  ('ZYT9802','','测试乙','2002-03-02 10:00:00',2,'35',(select ID from BaseOffice where Name='内科'),
   (select ID from BasePersonnel where Name='张建国'),(select ID from BaseOffice where Name='内科病区'),
   (select min(ID) from BaseBedCode where OfficeID=(select ID from BaseOffice where Name='内科病区')),1,1,
   (select ID from BasePersonnel where Name='何平'),0);
insert into ChangeInpatient(HandleSN,InpatientSN,ChangeDate,OfficeID,DoctorID,WardOfficeID,BedID,PersonnelID) values
  ('ZKT9801','ZYT9801','2002-03-02 08:00:00',(select ID from BaseOffice where Name='内科'),
   (select ID from BasePersonnel where Name='张建国'),(select ID from BaseOffice where Name='内科病区'),
   (select min(B.ID) from BaseBedCode B join BaseOffice O on O.ID=B.OfficeID where O.Name='内科病区' and
    B.ID>(select min(ID) from BaseBedCode where OfficeID=O.ID)),
   (select ID from BasePersonnel where Name='赵丽'));
insert into InpatientPrepay(HandleSN,InpatientSN,PrepayDate,Amount,PersonnelID,IsRed) values
  ('YJT9801','ZYT9801','2002-03-01 10:00:00',50,(select ID from BasePersonnel where Name='何平'),0),
  ('YJT9802','ZYT9801','2002-03-01 11:00:00',300,(select ID from BasePersonnel where Name='何平'),1),
  ('YJT9803','ZYT9802','2002-03-02 10:30:00',500,(select ID from BasePersonnel where Name='郭芳'),0);
insert into DoctorAdviceBook(ID,InpatientSN,ChargeKind,AdviceDate,Code,Price,Quantity,QuantityFact,BeginDate,State,IsAudit) values
  (9801,'ZYT9801','护理费','2002-03-01','F0012',20,1,1,'2002-03-01',2,1),
  (9802,'ZYT9801','西药','2002-03-02','X0001',12.5,2,2,'2002-03-02',2,1),
  (9803,'ZYT9802','检查费','2002-03-03','F0007',80,1,1,'2002-03-03',2,1),
  (9804,'ZYT9802','材料费','2002-03-04','M0001',5,4,4,'2002-03-04',2,1);
insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate,IsRed) values
  (9801,'2002-03-01',0),(9801,'2002-03-02',0),(9801,'2002-03-03',0),(9801,'2002-03-04',1),
  (9802,'2002-03-02',0),(9803,'2002-03-03',0),(9804,'2002-03-04',0);
insert into InpatientOut(HandleSN,InpatientSN,OutDate,AmountDerate,AmountAdd,AmountFact,AmountChange,Cash,
  AmountChargeUp,AmountPrepay,PersonnelID,IsRed) values
  ('CYT9800','ZYT9802','2002-03-04 15:00:00',0,0,0,0,100,100,500,(select ID from BasePersonnel where Name='郭芳'),1),
  ('CYT9801','ZYT9802','2002-03-05 15:00:00',10,0,0,0,90,100,500,(select ID from BasePersonnel where Name='郭芳'),0);
insert into BookNight(OfficeID,PersonnelID,BookDate,KindID) values
  ((select ID from BaseOffice where Name='内科病区'),(select ID from BasePersonnel where Name='赵丽'),'2002-03-01',
   (select ID from DictNightKind where Name='护士夜班')),
  ((select ID from BaseOffice where Name='内科病区'),(select ID from BasePersonnel where Name='赵丽'),'2002-03-02',
   (select ID from DictNightKind where Name='护士夜班')),
  ((select ID from BaseOffice where Name='内科病区'),(select ID from BasePersonnel where Name='赵丽'),'2002-04-01',
   (select ID from DictNightKind where Name='护士夜班')),
  ((select ID from BaseOffice where Name='内科病区'),(select ID from BasePersonnel where Name='张建国'),'2002-03-01',
   (select ID from DictNightKind where Name='医生夜班'));
)sql";

using TCriteria = std::function<void(TFormInpatientReport*)>;

// Fixture shared by the tests below: it loads the stays once, opens reports as a given account and
// turns a report's grid into a map that can be looked up by key.
class InpatientReportsTest : public TDeskTest {
  protected:
    // Runs once for the suite, so the tests share the same rows and none of them inserts or
    // deletes any itself. An extra stay, settlement or duty in March 2002 would change the row
    // counts expected below, for example the 2 stays of 住院费用统计.
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        // The base set-up has to come first: site_ is used here, and the script finds departments,
        // staff, beds and duty kinds by name in tables that must already be filled. The rows of
        // the script also depend on their order, with the stays ahead of the prepayments, advice
        // and settlements that carry their serials.
        site_->Exec(kFixture);
    }

    // Signs in as a demo account (the administrator is "admin") and opens a function.
    TFormInpatientReport* Open(const char* login, const char* module, const char* function) {
        // The comparison goes through std::string because comparing two const char pointers would
        // compare addresses, not text.
        if (std::string(login) == "admin") {
            LogIn("1", test::kAdminPassword);
        } else {
            // KnownPassword yields the first argument LogIn needs for this account, and the same
            // "pw" is handed to both calls so that they agree.
            LogIn(KnownPassword(*site_, login, "pw"), "pw");
        }
        NewMain();
        // The cast gives null when the function opens nothing or opens a form of another type, so
        // callers assert on the result before touching a control.
        return qobject_cast<TFormInpatientReport*>(OpenFunction(*main, U(module), U(function)));
    }
    // Picks an entry by its visible text. A failed ASSERT here leaves only this helper: the
    // failure is recorded, but the calling test carries on with nothing selected.
    static void Select(TMyComboBox* c, const char* text) {
        // findText answers -1 for an unknown text, and setting that index clears the selection,
        // which the next line then reports.
        c->setCurrentIndex(c->findText(U(text)));
        ASSERT_GE(c->currentIndex(), 0) << text;
    }
    // The result's rows by the key columns, joined with "/".
    static std::map<std::string, std::map<std::string, std::string>> Rows(TFormInpatientReport* r,
                                                                         const QStringList& key) {
        // Rows with the same key fall into one entry, the later one overwriting the earlier. The
        // size of the map is therefore the number of distinct keys, so the key columns of a case
        // must identify a row: a fee list needs date and code, as F0012 occurs on three days.
        std::map<std::string, std::map<std::string, std::string>> out;
        protocol::TDataSet& ds = r->GridReport->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // The key follows the order of the given columns: 日期 and 编码 give "2002-03-02/X0001",
            // the form the expected tables use.
            QStringList parts;
            for (const QString& k : key) parts << QString::fromStdString(ds.FieldByName(k.toStdString()).AsString());
            auto& row = out[parts.join('/').toStdString()];
            // Values are kept as text under their column names, because the columns of a cross tab
            // depend on the data and differ from report to report.
            for (int c = 0; c < ds.ColumnCount(); ++c) row[ds.Column(c).Name] = ds.AsString(c);
        }
        return out;
    }
    // Code of a bed of 内科病区, counted from 0 in ID order. BedCode(1) is thus the bed with the
    // second smallest ID, the same one the script's change of 2002-03-02 picks as the smallest ID
    // above the minimum. An index past the end gives an empty string.
    static std::string BedCode(int nth) {
        const QStringList codes = QString::fromStdString(site_->Column(
            "select Code from BaseBedCode where OfficeID=(select ID from BaseOffice where Name='内科病区') order by ID"))
                                      .split(QLatin1Char(','));
        return codes.value(nth).toStdString();
    }
};

// Returns a callback that sets both date controls. It captures the pointers, not the text, so the
// arguments must outlive it; string literals do. It also needs a form that has both controls,
// since it does not test them for null.
TCriteria Period(const char* begin, const char* end) {
    return [=](TFormInpatientReport* r) {
        r->DateBegin->setText(QString::fromLatin1(begin));
        r->DateEnd->setText(QString::fromLatin1(end));
    };
}
// Sets the stay first and then applies a further callback if one was given, so a stay and a period
// can be combined as for 一日清单. The default is an empty std::function, which would throw if it were
// called, hence the test.
TCriteria StayOf(const char* serial, TCriteria more = {}) {
    return [=](TFormInpatientReport* r) {
        r->Stay->InpatientSN->SetValue(QString::fromLatin1(serial));
        if (more) more(r);
    };
}

// Each report as its users open it, its criteria set, the condition it sends and the figures it
// answers for the test's stays, discharges and duties.
TEST_F(InpatientReportsTest, ReportsAnswerTheFiguresOfTheirCriteria) {
    // One report opened by one account with one set of criteria. The fields after the key hold
    // what the answer must contain; the ones with defaults may be left out of a case.
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        const char* class_name;
        TCriteria criteria;
        const char* rs_name;
        bool pivot;
        const char* condition;
        // Columns handed to Rows; the keys in rows and texts must be built from them in this
        // order.
        QStringList key;
        // key -> column -> value (numbers compared as numbers); a key mapped to nothing must be
        // absent.
        std::map<std::string, std::map<std::string, double>> rows;
        // Left at -1 where demo data may add rows of its own, as with the arrears and the stays
        // now in hospital; the number of rows is then not checked.
        int count = -1;  // the rows of the answer, when all of them are the test's
        std::map<std::string, std::string> texts = {};  // "key|column" -> text
    };
    // Builds the criteria of the arrears list. A null ward leaves the ward box untouched, and the
    // expected condition then has no ward part.
    const auto balance = [](const char* limit, const char* ward) {
        return [=](TFormInpatientReport* r) {
            r->EdtBalance->setText(QString::fromLatin1(limit));
            if (ward) Select(r->CBBOffice, ward);
        };
    };
    // ZYT9801 was booked into the ward's first bed and moved on the next day, so finding this code
    // in a report shows that the change is followed and not the booking.
    const std::string second_bed = BedCode(1);
    // Figures derived from the script: 郭芳 took 500 in prepayments and gave back 410 at the
    // settlement, so 实收合计 is 500 + 0 - 410 = 90. With the period ending on 03-04 the settlement of
    // 03-05 drops out and 500 remains. 住院天数 is 3, from 03-02 to 03-05. For 03-02 to 03-03, ZYT9801
    // has two days of care at 20 and one medicine charge of 25, together 65. A limit of -35.01
    // excludes the balance of -35, because -35 is greater.
    const Case cases[] = {
        // The arrears: a balance at the limit is listed, one above it not, a discharged stay never.
        {"zhaoli", "住院管理", "催欠费用", "TFormInpatientAccount", balance("0", "内科病区"), "InpatientAccount",
         false, "where 余额<=0 and 住院病区='内科病区'", {U("住院编号")},
         {{"ZYT9801", {{"住院预交", 50}, {"记账总计", 85}, {"余额", -35}}}, {"ZYT9802", {}}}, -1,
         {{"ZYT9801|床位编号", second_bed}, {"ZYT9801|姓名", "测试甲"}}},
        {"zhaoli", "住院管理", "催欠费用", "TFormInpatientAccount", balance("-35", nullptr), "InpatientAccount",
         false, "where 余额<=-35", {U("住院编号")}, {{"ZYT9801", {{"余额", -35}}}, {"ZYT9802", {}}}},
        {"zhangjg", "报表统计", "催欠费用", "TFormInpatientAccount", balance("-35.01", nullptr), "InpatientAccount",
         false, "where 余额<=-35.01", {U("住院编号")}, {{"ZYT9801", {}}, {"ZYT9802", {}}}},
        {"zhaoli", "住院管理", "催欠费用", "TFormInpatientAccount", balance("100", "外科病区"), "InpatientAccount",
         false, "where 余额<=100 and 住院病区='外科病区'", {U("住院编号")}, {{"ZYT9801", {}}}},
        // A stay's fee list: one line per item and day, the reversed execution left out.
        {"guofang", "住院收费", "费用清单", "TFormInpatientChargeSum", StayOf("ZYT9801"), "InpatientChargeSum",
         false, "where 住院编号='ZYT9801'", {U("日期"), U("编码")},
         {{"2002-03-01/F0012", {{"单价", 20}, {"数量", 1}, {"金额", 20}}},
          {"2002-03-02/F0012", {{"金额", 20}}},
          {"2002-03-03/F0012", {{"金额", 20}}},
          {"2002-03-02/X0001", {{"单价", 12.5}, {"数量", 2}, {"金额", 25}}},
          {"2002-03-04/F0012", {}}},
         4, {{"2002-03-02/X0001|名称", "阿莫西林胶囊"}, {"2002-03-02/X0001|项目类别", "西药"},
             {"2002-03-01/F0012|单位", "日"}}},
        {"zhaoli", "住院管理", "一日清单", "TFormInpatientDaySum",
         StayOf("ZYT9801", Period("2002-03-02", "2002-03-02")), "InpatientDaySum", false,
         "where 住院编号='ZYT9801' and 日期 between '2002-03-02' and '2002-03-02'", {U("日期"), U("编码")},
         {{"2002-03-02/F0012", {{"金额", 20}}}, {"2002-03-02/X0001", {{"金额", 25}}}, {"2002-03-01/F0012", {}}},
         2},
        // A stay's fees per day and kind.
        {"guofang", "住院收费", "费用统计", "TFormInpatientFeeSum", StayOf("ZYT9801"), "InpatientFeeSum", true,
         "where 住院编号='ZYT9801'", {U("日期")},
         {{"2002-03-01", {{"护理费", 20}, {"西药", 0}, {"合计", 20}}},
          {"2002-03-02", {{"护理费", 20}, {"西药", 25}, {"合计", 45}}},
          {"2002-03-03", {{"护理费", 20}, {"合计", 20}}},
          {"2002-03-04", {}}},
         3},
        // Every stay's fees of the days by kind.
        {"admin", "院长查询", "住院费用统计", "TFormInAllFeeSum", Period("2002-03-02", "2002-03-03"), "InAllFeeSum",
         true, "where 记账日期 between '2002-03-02' and '2002-03-03'", {U("住院编号")},
         {{"ZYT9801", {{"护理费", 40}, {"西药", 25}, {"合计", 65}}},
          {"ZYT9802", {{"检查费", 80}, {"材料费", 0}, {"合计", 80}}}},
         2},
        // The stays in the wards of a department: the discharged one is not.
        {"admin", "院长查询", "在院查询", "TFormInpatientSum",
         [](TFormInpatientReport* r) { Select(r->CBBOffice, "内科"); }, "InpatientSum", true, "where 科室='内科'",
         {U("住院编号")}, {{"ZYT9801", {{"护理费", 60}, {"西药", 25}, {"合计", 85}}}, {"ZYT9802", {}}}, -1,
         {{"ZYT9801|床位编号", second_bed}}},
        // The discharges of the days per department; the cancelled settlement is none.
        {"admin", "院长查询", "出院汇总", "TFormInpatientOutSum", Period("2002-03-01", "2002-03-31"),
         "InpatientOutSum", true, "where 日期 between '2002-03-01' and '2002-03-31'", {U("科室")},
         {{"内科", {{"人数", 1}, {"记账总计", 100}, {"减免金额", 10}, {"费用合计", 90}, {"住院预交", 500},
                   {"出院补交", 0}, {"出院退回", 410}}}},
         1},
        {"admin", "院长查询", "出院汇总", "TFormInpatientOutSum", Period("2002-03-04", "2002-03-04"),
         "InpatientOutSum", true, "where 日期 between '2002-03-04' and '2002-03-04'", {U("科室")}, {{"内科", {}}}, 0},
        {"admin", "院长查询", "出院统计", "TFormInpatientOutSumDays", Period("2002-03-01", "2002-03-31"),
         "InpatientOutSumDays", false, "where 出院日期 between '2002-03-01' and '2002-03-31'", {U("出院单号")},
         {{"CYT9801", {{"住院天数", 3}, {"费用合计", 90}, {"减免金额", 10}, {"出院退回", 410}}}, {"CYT9800", {}}}, 1,
         {{"CYT9801|住院编号", "ZYT9802"}, {"CYT9801|入院日期", "2002-03-02"}, {"CYT9801|出院日期", "2002-03-05"}}},
        {"admin", "院长查询", "出院统计", "TFormInpatientOutSumDays", Period("2002-03-06", "2002-03-31"),
         "InpatientOutSumDays", false, "where 出院日期 between '2002-03-06' and '2002-03-31'", {U("出院单号")},
         {{"CYT9801", {}}}, 0},
        // The fees of the day's discharges by kind.
        {"guofang", "住院收费", "出院费用统计", "TFormOutFeeSum",
         [](TFormInpatientReport* r) { r->DTBegin->setText(QStringLiteral("2002-03-05")); }, "OutFeeSum", true,
         "where 日期='2002-03-05'", {U("出院单号")},
         {{"CYT9801", {{"检查费", 80}, {"材料费", 20}, {"西药", 0}, {"合计", 100}}}}, 1,
         {{"CYT9801|结算员", "郭芳"}, {"CYT9801|住院编号", "ZYT9802"}}},
        {"zhangjg", "报表统计", "出院费用统计", "TFormOutFeeSum",
         [](TFormInpatientReport* r) { r->DTBegin->setText(QStringLiteral("2002-03-04")); }, "OutFeeSum", true,
         "where 日期='2002-03-04'", {U("出院单号")}, {{"CYT9800", {}}, {"CYT9801", {}}}, 0},
        // The cashiers' takings: prepayments and settlements, cancelled ones left out.
        {"guofang", "住院收费", "收费统计", "TFormWardChargeSum", Period("2002-03-01", "2002-03-31"),
         "WardChargeSum", false, "where 日期 between '2002-03-01' and '2002-03-31'", {U("收费员")},
         {{"郭芳", {{"预交笔数", 1}, {"预交金额", 500}, {"结算笔数", 1}, {"费用合计", 90}, {"减免金额", 10},
                   {"出院补交", 0}, {"出院退回", 410}, {"实收合计", 90}}},
          {"何平", {{"预交笔数", 1}, {"预交金额", 50}, {"结算笔数", 0}, {"实收合计", 50}}}},
         2},
        {"admin", "院长查询", "住院收费统计", "TFormWardChargeSum", Period("2002-03-02", "2002-03-04"),
         "WardChargeSum", false, "where 日期 between '2002-03-02' and '2002-03-04'", {U("收费员")},
         {{"郭芳", {{"预交金额", 500}, {"结算笔数", 0}, {"实收合计", 500}}}, {"何平", {}}}, 1},
        // Night duties per person and kind.
        {"zhaoli", "住院管理", "夜班统计", "TFormNightSum", Period("2002-03-01", "2002-03-31"), "NightSum", true,
         "where 日期 between '2002-03-01' and '2002-03-31'", {U("夜班人员")},
         {{"赵丽", {{"护士夜班", 2}, {"医生夜班", 0}, {"合计", 2}}}, {"张建国", {{"医生夜班", 1}, {"合计", 1}}}},
         2, {{"赵丽|住院病区", "内科病区"}}},
    };
    // Every case signs in and opens its form anew, so no criteria carry over from the case before.
    // The ASSERT checks end the whole test at the first failing case, while the EXPECT checks let
    // the remaining cases run.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.module + "/" + c.function + " " + c.condition);
        TFormInpatientReport* r = Open(c.login, c.module, c.function);
        ASSERT_NE(r, nullptr);
        // The cast in Open accepts every form derived from the common report type, so the object
        // name is what tells which report was really opened.
        EXPECT_EQ(r->objectName(), U(c.class_name));
        // The criteria have to be in the controls before the click, which builds the condition
        // compared below.
        c.criteria(r);
        r->BtnReport->click();
        // A message at this point means the query was stopped or failed, and the checks that
        // follow would only fail for that reason; its text is shown instead.
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        EXPECT_EQ(r->ReportParam.RsName, c.rs_name);
        EXPECT_EQ(r->ReportParam.IsPivot, c.pivot);
        // The condition is compared as a whole, so a change in spacing, quoting or the order of
        // its parts fails here even when the rows stay right.
        EXPECT_EQ(QString::fromStdString(r->ReportParam.SearchStr), U(c.condition));
        EXPECT_TRUE(r->HasLayout());
        const auto rows = Rows(r, c.key);
        if (c.count >= 0) {
            // Counts distinct keys, not grid rows, as Rows merges duplicates.
            EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.count));
        }
        for (const auto& [key, values] : c.rows) {
            const auto row = rows.find(key);
            // An empty column map means the key must be missing, as for the reversed execution
            // "2002-03-04/F0012" or the cancelled CYT9800.
            if (values.empty()) {
                EXPECT_EQ(row, rows.end()) << key << " should not be listed";
                continue;
            }
            // Must be an ASSERT, since the iterator is dereferenced next.
            ASSERT_NE(row, rows.end()) << key;
            for (const auto& [column, value] : values) {
                // Checked before at(), which would throw on a missing column and hide which key
                // and column were meant.
                ASSERT_TRUE(row->second.count(column)) << key << " " << column;
                // Compares numbers, so "20.00" equals 20. Text that is empty or not numeric
                // converts to 0, which means an expected 0, such as 西药 for CYT9801, also accepts a
                // blank cell; the column itself must still exist.
                EXPECT_DOUBLE_EQ(QString::fromStdString(row->second.at(column)).toDouble(), value)
                    << key << " " << column;
            }
        }
        for (const auto& [where, text] : c.texts) {
            // Splits "key|column" at the first bar. The bar is used because the key itself may
            // contain a slash, as in "2002-03-02/X0001|名称".
            const auto bar = where.find('|');
            const auto row = rows.find(where.substr(0, bar));
            ASSERT_NE(row, rows.end()) << where;
            EXPECT_EQ(row->second.at(where.substr(bar + 1)), text) << where;
        }
    }
}

// The discharge summary sums unlike measures: it has no row total. The cross tabs of one measure
// end with theirs.
TEST_F(InpatientReportsTest, OnlyCrossTabsOfOneMeasureEndWithATotal) {
    const struct {
        const char* function;
        bool total;
    } cases[] = {{"出院汇总", false}, {"住院费用统计", true}, {"在院查询", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        TFormInpatientReport* r = Open("admin", "院长查询", c.function);
        ASSERT_NE(r, nullptr);
        // Not every report has date controls, and Period would dereference a null pointer on one
        // without them. 在院查询 is run here with no department chosen.
        if (r->DateBegin) Period("2002-03-01", "2002-03-31")(r);
        r->BtnReport->click();
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        // Without this check an answer with no columns would pass for 出院汇总, where the total is
        // expected to be absent.
        ASSERT_GT(r->GridReport->DataSet().ColumnCount(), 0);
        // A negative index from FindColumn stands for a column that is not there.
        EXPECT_EQ(r->GridReport->DataSet().FindColumn("合计") >= 0, c.total);
    }
}

// Criteria that stop the query: a stay is required, the balance limit must be a number. Nothing
// is asked of the server and the grid stays empty.
TEST_F(InpatientReportsTest, MissingOrBadCriteriaStopTheQuery) {
    const struct {
        const char* module;
        const char* function;
        TCriteria criteria;
    } cases[] = {
        {"住院收费", "费用清单", [](TFormInpatientReport*) {}},
        {"住院收费", "一日清单", [](TFormInpatientReport*) {}},
        {"住院收费", "费用统计", [](TFormInpatientReport*) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        TFormInpatientReport* r = Open("guofang", c.module, c.function);
        ASSERT_NE(r, nullptr);
        c.criteria(r);
        r->BtnReport->click();
        // The complaint may arrive as a general message or as one tied to a control; either is
        // enough, and its wording is not checked.
        EXPECT_FALSE(capture.messages.empty() && capture.control_messages.empty());
        // The layout together with the empty data set shows that no answer reached the form.
        EXPECT_FALSE(r->HasLayout());
        EXPECT_EQ(r->GridReport->DataSet().RecordCount(), 0u);
        // Both lists are emptied so that this round's message cannot satisfy the check of the next
        // one.
        capture.messages.clear();
        capture.control_messages.clear();
    }
    TFormInpatientReport* r = Open("zhaoli", "住院管理", "催欠费用");
    ASSERT_NE(r, nullptr);
    // Only the limit is spoiled and no ward is chosen, so the complaint can be put down to the
    // text that is not a number.
    r->EdtBalance->setText(QStringLiteral("abc"));
    r->BtnReport->click();
    EXPECT_FALSE(capture.messages.empty() && capture.control_messages.empty());
    EXPECT_FALSE(r->HasLayout());
    capture.messages.clear();
    capture.control_messages.clear();
}

// The server answers each record set only to the functions that show it.
TEST_F(InpatientReportsTest, RecordSetsAreRefusedToOtherFunctions) {
    // Pairs that differ only in the account, such as WardChargeSum for zhaoli and guofang, show
    // that the refusal depends on who asks and not on the record set.
    const struct {
        const char* login;
        const char* rs_name;
        bool pivot;
        bool allowed;
    } cases[] = {
        {"guofang", "InpatientAccount", false, false},  // a cashier has no arrears list
        {"zhaoli", "InpatientAccount", false, true},
        {"zhaoli", "WardChargeSum", false, false},      // a nurse sees no cashier's takings
        {"guofang", "WardChargeSum", false, true},
        {"guofang", "InpatientOutSum", true, false},    // the director's
        {"zhaoli", "NightSum", true, true},
        {"hujun", "InpatientChargeSum", false, false},  // the warehouse keeper
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.rs_name);
        // Signs in without opening a main window or a form: the request goes out directly, so a
        // refusal cannot come from a menu that merely hides the function.
        LogIn(KnownPassword(*site_, c.login, "pw"), "pw");
        protocol::TGetRsParam p{c.rs_name, "", "2002-03-31", "-1"};
        std::string error;
        try {
            // The answer is dropped, as only the outcome of the call matters here.
            GetReportRs(p, c.pivot, "");
        } catch (const std::exception& e) {
            // Keeps the text instead of failing at once, because for some cases the exception is
            // the expected result. An empty string afterwards means the call went through.
            error = e.what();
        }
        if (c.allowed) {
            // Comparing with the empty string prints the server's text when an allowed request
            // fails.
            EXPECT_EQ(error, "");
        } else {
            // The refusal has to name missing rights; a request failing for another reason, such
            // as a bad parameter, does not count as refused.
            EXPECT_NE(error.find("权限不足"), std::string::npos) << error;
        }
    }
}

// Every layout printed once: the hospital, the criteria or the stay, the rows and the totals.
TEST_F(InpatientReportsTest, PrintoutsCarryTheCriteriaRowsAndTotals) {
    // Set before any report is opened, since each printout below is searched for this name.
    ClientIni.HospitalName = "测试人民医院";
    // ZYT9801 is still in hospital, so its days run up to the current date of the database. The
    // number is computed because a fixed one would be wrong the next day; on 2002-03-11 it would
    // be 10.
    const int days = QDate(2002, 3, 1).daysTo(DateOf(GetDBDate()));
    const QString stay = U("住院编号：ZYT9801");
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        TCriteria criteria;
        QStringList texts;
    };
    // Totals derived from the script: 一日清单 for 03-02 to 03-03 sums 20 + 25 + 20 = 65 for the
    // period, while its prepayment of 50, charges of 85 and balance of -35 cover the whole stay.
    // 实收合计 is 90 from 郭芳 and 50 from 何平, 140 in all. The duties of March are 2 + 1 = 3, as that of
    // 04-01 lies outside. For 在院查询 only the label of the head count is expected, because the
    // demo's stays may count too.
    const Case cases[] = {
        {"zhangjg", "报表统计", "催欠费用",
         [](TFormInpatientReport* r) { r->EdtBalance->setText(QStringLiteral("-35")); },
         {U("催欠费用"), U("余额下限：-35"), U("测试甲"), U("ZYT9801")}},
        {"zhangjg", "报表统计", "住院号费用清单", StayOf("ZYT9801"),
         {stay, U("姓名：测试甲"), U("入院日期：2002-03-01"), U("住院天数：") + QString::number(days),
          U("阿莫西林胶囊"), U("费用合计：85")}},
        {"zhaoli", "住院管理", "一日清单", StayOf("ZYT9801", Period("2002-03-02", "2002-03-03")),
         {stay, U("开始日期：2002-03-02"), U("截止日期：2002-03-03"), U("住院预交：50"), U("记账总计：85"),
          U("余额：-35"), U("本期费用合计：65")}},
        {"guofang", "住院收费", "费用统计", StayOf("ZYT9801"),
         {stay, U("床位编号：") + QString::fromStdString(BedCode(1)), U("护理费：60"), U("西药：25"), U("合计：85")}},
        {"admin", "院长查询", "住院费用统计", Period("2002-03-01", "2002-03-31"),
         {U("开始日期：2002-03-01"), U("截止日期：2002-03-31"), U("ZYT9801"), U("ZYT9802"), U("检查费：80")}},
        {"admin", "院长查询", "在院查询", [](TFormInpatientReport* r) { Select(r->CBBOffice, "内科"); },
         {U("在院查询"), U("ZYT9801"), U("在院人数：")}},
        {"admin", "院长查询", "出院汇总", Period("2002-03-01", "2002-03-31"),
         {U("开始日期：2002-03-01"), U("出院人数：1"), U("出院退回：410"), U("减免金额：10")}},
        {"admin", "院长查询", "出院统计", Period("2002-03-01", "2002-03-31"),
         {U("CYT9801"), U("出院人数：1"), U("费用合计：90")}},
        {"guofang", "住院收费", "出院费用统计",
         [](TFormInpatientReport* r) { r->DTBegin->setText(QStringLiteral("2002-03-05")); },
         {U("统计日期：2002-03-05"), U("CYT9801"), U("检查费：80"), U("材料费：20"), U("合计：100")}},
        {"guofang", "住院收费", "收费统计", Period("2002-03-01", "2002-03-31"),
         {U("截止日期：2002-03-31"), U("郭芳"), U("何平"), U("实收合计：140")}},
        {"zhaoli", "住院管理", "夜班统计", Period("2002-03-01", "2002-03-31"),
         {U("开始日期：2002-03-01"), U("赵丽"), U("护士夜班：2"), U("医生夜班：1"), U("合计：3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.function);
        TFormInpatientReport* r = Open(c.login, c.module, c.function);
        ASSERT_NE(r, nullptr);
        c.criteria(r);
        r->BtnReport->click();
        // Checked between the two clicks, so that a failed query is not mistaken for a failed
        // printout.
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        r->BtnPrint->click();
        // Exactly one document per click; this relies on the list being cleared at the end of each
        // round.
        ASSERT_EQ(capture.printed.size(), 1u) << capture.LastMessage().toStdString();
        const QString pdf = PdfText(capture.printed.back());
        EXPECT_TRUE(pdf.contains(U("测试人民医院"))) << pdf.toStdString();
        // Spaces are removed from the expected text only, so it is matched against extracted text
        // that has none in those places. The search covers the whole document and says nothing
        // about where on the page a text stands.
        for (const QString& t : c.texts)
            EXPECT_TRUE(pdf.contains(QString(t).remove(' '))) << t.toStdString() << "\n" << pdf.toStdString();
        capture.printed.clear();
    }
}

}  // namespace
}  // namespace orvane::client::inpatient
